#pragma once

#include <functional>

class ProviderContainer;

// The start-up work done once the first frame is on screen. Each duty is started in this order
// and none is waited for; each handles and logs its own failures.
struct AfterFirstFrameDuties
{
    std::function<void()> evictFavicons; // expired icons of the favicon cache
    std::function<void()> cleanTempDir;  // the private temporary directory, securely
    // Whole copies of the local vault that interrupted backups and restores left, beside the vault
    // and beside the files the user chose for backups, securely.
    std::function<void()> wipeVaultCopies;
};

// The duties of a real start.
AfterFirstFrameDuties defaultAfterFirstFrameDuties();

// Starts reading the onboarding flag and the vault mode, then the favicon eviction, the
// temporary-directory clean-up, the wiping of left vault copies and the remote-wipe check.
void runAfterFirstFrame(ProviderContainer &container, const AfterFirstFrameDuties &duties);
