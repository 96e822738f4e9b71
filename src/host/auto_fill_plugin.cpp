/*
 * Owns the auto-fill service and lends it to a slot as a raw pointer, which the destructor takes
 * back.
 */
#include "host/auto_fill_plugin.h"

#include "platform/autofill/auto_fill_service.h"

AutoFillPlugin::AutoFillPlugin() : AutoFillPlugin(linuxAutoFillParts()) {}

AutoFillPlugin::AutoFillPlugin(AutoFillParts parts) : m_service(std::make_unique<AutoFillService>(std::move(parts))) {}

AutoFillPlugin::~AutoFillPlugin()
{
    // Another service installed since then stays in place.
    if (const auto slot = m_slot.lock(); slot && slot->installed() == m_service.get())
        slot->install(nullptr);
}

void AutoFillPlugin::setup(const std::shared_ptr<AutoFillSlot> &slot)
{
    m_slot = slot;
    slot->install(m_service.get());
}
