/* SPDX-License-Identifier: Zlib */
/* A game's shared object that links the static stickrules into itself. */
#include "stickrules.h"

unsigned int plugin_answer(unsigned int held);

unsigned int plugin_answer(unsigned int held)
{
    return stickrules_answer(STICKRULES_CARDINAL_FIRST, held);
}
