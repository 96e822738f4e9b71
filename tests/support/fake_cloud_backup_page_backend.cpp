#include "support/fake_cloud_backup_page_backend.h"
