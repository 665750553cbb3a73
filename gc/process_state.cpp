// The one definition of the library's process-wide record (gc/process_state.h).
#include "gc/process_state.h"

namespace
{

// Building a record is a constant expression: the definition below is
// constant-initialised, with no constructor run at start-up.
constexpr bool constantlyInitialised()
{
    VekgState fresh{};
    return fresh.hooks.bmp.writeFaultBudget == -1;
}
static_assert(constantlyInitialised(), "the process state must be constant-initialised");

} // namespace

VekgState g_vekg;
