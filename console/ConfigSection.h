// A part of the configuration that the main window loads together (RefreshDBInfo) and writes
// together (Save): the settings pages, the server-wide event handlers, the tarpit list. The
// window calls its sections in the order they were added.
#pragma once

namespace corvane::core {
class TCVDBObj;
}

namespace corvane::console {

class TConfigSection {
public:
  virtual ~TConfigSection() = default;
  // Fills the section's controls or tables from the database; raises on failure.
  virtual void LoadConf(core::TCVDBObj& DBO) = 0;
  // Ends pending edits of the section's tables: the first step of Save, before any write.
  virtual void PostEdits() {}
  // Writes the section back; raises on failure, and Save then stops with the configuration
  // still marked modified.
  virtual void SaveConf(core::TCVDBObj& DBO) = 0;
  // Every section's writes are committed: what a section wrote is now what the database holds.
  virtual void Saved() {}
};

}  // namespace corvane::console
