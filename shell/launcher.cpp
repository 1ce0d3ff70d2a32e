#include "shell/launcher.h"

#include "console/console.h"

namespace veltrane {

std::int16_t runChildProgram(Console&, const char*, const char*) { return -1; }

}  // namespace veltrane
