#include "support/fake_cloud_backup_page_backend.h"

// The class's meta-object compiles here instead of in the support library's one shared moc file,
// so that only a program using this fake links the cloud backup's screens.
#include "moc_fake_cloud_backup_page_backend.cpp"
