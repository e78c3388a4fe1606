/* SPDX-License-Identifier: Zlib */
/*
 * Names that a game's own maths header may well have, which stickrules must
 * not clash with when both are in one file (a unity build).
 */
#ifndef GAME_MATHS_H
#define GAME_MATHS_H

#define CARDINALS 4
#define DIAGONALS 4
#define HALF_WAY 0.5

struct vector {
    float x;
    float y;
};

struct ring {
    int segments;
};

struct reach {
    float distance;
};

static float cross(struct vector a, struct vector b)
{
    return a.x * b.y - a.y * b.x;
}

static struct vector clockwise(struct vector a)
{
    struct vector turned;
    turned.x = -a.y;
    turned.y = a.x;
    return turned;
}

static int answer(const struct ring* ring)
{
    return ring->segments * CARDINALS;
}

#endif
