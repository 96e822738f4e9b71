/*
 * Creates the slot on the first call; later calls share it.
 */
#include "platform/autofill/auto_fill.h"

std::shared_ptr<AutoFillSlot> AutoFillSlot::instance()
{
    static const auto slot = std::make_shared<AutoFillSlot>();
    return slot;
}
