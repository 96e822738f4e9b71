#pragma once

#include "features/import/data/keepass/kdbx_reader.h"
#include "foundation/state/provider.h"

// The reader of KeePass database files the import uses.
inline const Provider<KeePassDatabaseReader> keePassDatabaseReaderProvider{
    [](Ref &) -> std::shared_ptr<KeePassDatabaseReader> { return std::make_shared<KdbxReader>(); }};
