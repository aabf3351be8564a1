// Replacing the server's host key from the settings page: a new RSA key of a chosen bit length,
// or a private key imported from a file. Both are stored at once, outside Save, and leave the
// configuration's modified and restart-needed flags alone.
#pragma once

class QLineEdit;
class QWidget;

namespace corvane::console {

class TMainForm;

// Field with its two buttons beside it ("generate" and the default "import"), in one widget.
QWidget* HostKeyField(TMainForm& Form, QLineEdit& Field, QWidget* Parent);

// Both ask first; Field shows the stored key's description afterwards.
void GenerateHostKeyClick(TMainForm& Form, QLineEdit& Field);
void ImportHostKeyClick(TMainForm& Form, QLineEdit& Field);

}  // namespace corvane::console
