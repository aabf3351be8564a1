// A demo configuration in the data folder ($CORVANE_DATA_DIR), for the console's screenshots.
#pragma once

#include <string>

namespace corvane::console::test {

// A first start's settings, the administrator "admin" with AdminPassword, a few accounts and
// server-wide event handlers, one of whose scripts is missing. Raises std::runtime_error unless
// the data folder was empty.
void MakeDemoData(const std::string& AdminPassword);

}  // namespace corvane::console::test
