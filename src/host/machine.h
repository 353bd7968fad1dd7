// What this machine is called, for links to its files (file://HOST/PATH).
#pragma once

#include <string>

// The host name (gethostname), read once; empty when it cannot be read.
const std::string& host_machine_name();
