// The inputs of a case that shape its part files (partfile.h): what a split
// writes into the manifest and what a run compares with it.
#ifndef FLOWRUN_PARTCASE_H
#define FLOWRUN_PARTCASE_H

#include <cstdint>
#include <vector>

#include "partfile.h"
#include "settings.h"

// Size and checksum of the file at path (filehash.h), in one process or
// shared out over the processes of a run; 0 when it cannot be read.
typedef int (*tPartCase_Hash)(void *context, const char *path, uint64_t *size, uint64_t *hash);

// The inputs of the settings, in their fixed order, the files' values by
// hash. 1, or 0 with *unread naming the file that could not be read.
int PartCase_Inputs(const tRunSettings *settings, tPartCase_Hash hash, void *context,
                    std::vector<tPartInput> *inputs, const char **unread);

#endif
