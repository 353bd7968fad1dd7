// The processors of this host.
#pragma once

// The processors this process may run on (its affinity mask, else the ones
// online); at least 1.
int host_processor_count();
