// caseconvert's reading of a positional configuration: its entries in their
// fixed order, by the configuration module's rules (config.h), into the
// case they describe, without opening the files they name.
#ifndef CASECONVERT_POSITIONAL_H
#define CASECONVERT_POSITIONAL_H

#include <cstdio>

#include "casefile.h"

// Reads the open positional file (path for the case's record) into *c;
// CONFIG_OK, or CONFIG_INVALID (CONFIG_SETUP without memory) after the
// configuration module's message naming the entry.
int Positional_Read(FILE *config, const char *path, tCase *c);

#endif
