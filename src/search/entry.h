// The walk engine's files still name the entry records by this path; they
// live in base/entry.h. Goes once the walk engine has its own folder.
#pragma once

#include "base/entry.h"
