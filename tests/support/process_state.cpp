/*
 * Resets three pieces of library state; SlabFailAfter(0) also clears the delivered flag.
 */
#include "support/process_state.h"

#include <cstring>

#include "devices/gbmpdev_private.h"
#include "gr/gr_private.h"
#include "platform/slab_debug.h"

void resetProcessState()
{
    BmpResetDevice();
    std::memset(g_grPalette, 0, sizeof g_grPalette);
    SlabFailAfter(0);
}
