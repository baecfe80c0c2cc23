// SPDX-License-Identifier: MIT
// Whether a file of Qt's translations of itself can be handed to Qt without harm.
#pragma once

#include <string_view>

// Qt reads a translation file's tables as they come, with no check of its own: a context
// table of size 0 divides by zero in the first lookup, and an offset or a length that points
// past its table reads outside the file. True when every table Qt reads on a lookup stays
// inside its block, the way Qt reads it: the context table's buckets and the chains they
// start, each message the hash table names, to the end of its records, and a hash table of
// whole entries. A file that names other files to load with it is refused, since those would
// be read unchecked; Qt's own translations of itself never do.
bool QtTranslationFileSound(std::string_view Bytes);
