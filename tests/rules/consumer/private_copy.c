/* SPDX-License-Identifier: Zlib */
/*
 * A game's private copy of stickrules: every function static in this one
 * file, answers.c compiled with it.
 */
#define STICKRULES_STATIC
#define STICKRULES_IMPLEMENTATION
#include "stickrules.h"

#include "answers.c"
