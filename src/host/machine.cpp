// The host name, read once for the run.
#include "host/machine.h"

#include <unistd.h>

const std::string& host_machine_name() {
    static const std::string name = [] {
        char buf[256] = {};
        if (gethostname(buf, sizeof buf - 1) != 0) return std::string();
        return std::string(buf);
    }();
    return name;
}
