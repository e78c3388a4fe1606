/* SPDX-License-Identifier: Zlib */
/*
 * A game's file that holds stickrules's implementation, the header alone
 * taken into it beside the game's own maths, as a unity build would: the
 * header first as any file includes it, then again with the switch.
 */
#include "game_maths.h"
#include "stickrules.h"
#define STICKRULES_IMPLEMENTATION
#include "stickrules.h"

/* The game's maths, used, so that a clash or a hidden name would show. */
int game_turns(void);

int game_turns(void)
{
    struct vector up;
    struct ring ring;
    struct reach reach;
    up.x = 0;
    up.y = -1;
    ring.segments = 2;
    reach.distance = HALF_WAY;
    return (int)cross(up, clockwise(up)) + answer(&ring) + (int)reach.distance;
}
