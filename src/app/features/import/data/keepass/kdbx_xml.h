#pragma once

#include "features/import/data/keepass/keepass_database_reader.h"

class KeyStream;

// The XML document of a KDBX file: the group tree under Root with each entry's UUID, strings
// and last modification time. Every value marked Protected="True", wherever it stands (meta
// data, entries, history), is taken from the key stream in document order, so that the values
// after it come out right. Fails with keepass_corrupt on XML that is not well formed or lacks
// the root group.
KeePassDatabase parseKdbxXml(QByteArrayView xml, KeyStream *protectedValues);
