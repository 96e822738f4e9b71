#pragma once

#include "platform/autofill/auto_fill_parts.h"

#include <memory>

class AutoFillService;
class AutoFillSlot;

// The host's half of one-click filling: the desktop's auto-fill, installed for the library in
// this process. The active window is followed from the plug-in's creation, so that a fill
// knows the application that was active before Olvarin.
class AutoFillPlugin
{
public:
    // On this desktop's window system, accessibility bus and input.
    AutoFillPlugin();
    explicit AutoFillPlugin(AutoFillParts parts);
    AutoFillPlugin(const AutoFillPlugin &) = delete;
    AutoFillPlugin &operator=(const AutoFillPlugin &) = delete;
    // Takes the auto-fill out of the slot, which outlives it; a running request ends `closed`
    // at its next step.
    ~AutoFillPlugin();

    // Installs the auto-fill; called once by the main window.
    void setup(const std::shared_ptr<AutoFillSlot> &slot);

    AutoFillService &service() { return *m_service; }

private:
    std::unique_ptr<AutoFillService> m_service;
    std::weak_ptr<AutoFillSlot> m_slot;
};
