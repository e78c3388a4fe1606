/* SPDX-License-Identifier: Zlib */
/*
 * stickrules: what six rules make of the contacts held on a stick whose
 * eight directions are separate contacts, as stickscope shows them; and the
 * contacts that an analog stick closes, so that a pad plays such a stick.
 *
 * Pure functions of their arguments: no allocation, no state, no I/O. C89,
 * C99 and C++ alike. Copy stickrules.h and stickrules.c into a game, or link
 * the installed library (pkg-config stickrules; CMake find_package).
 *
 * In a game's loop, with the eight contacts read as flags:
 *
 *     stickrules_contacts held = stickrules_contacts_of(up, up_left, left,
 *         down_left, down, down_right, right, up_right);
 *     stickrules_points lit = stickrules_answer(STICKRULES_CARDINAL_FIRST, held);
 *     if (lit & (1u << STICKRULES_N))
 *         walk_north();
 *
 * An answer may hold several points (the rules below say when): what a game
 * makes of that is its own choice. A gamepad's stick plays the contacts
 * through stickrules_stick_contacts.
 */
#ifndef STICKRULES_H
#define STICKRULES_H

/*
 * The library's version, the one place stickscope keeps its version: the
 * build, the pkg-config file and the CMake package read it from here.
 * STICKRULES_VERSION_NUMBER compares: 10203 is 1.2.3.
 */
#define STICKRULES_VERSION_MAJOR 1
#define STICKRULES_VERSION_MINOR 0
#define STICKRULES_VERSION_PATCH 0
#define STICKRULES_VERSION_NUMBER                                                                  \
    (STICKRULES_VERSION_MAJOR * 10000 + STICKRULES_VERSION_MINOR * 100 + STICKRULES_VERSION_PATCH)

#ifdef __cplusplus
extern "C" {
#endif

/*
 * The contacts held, bit STICKRULES_UP to bit STICKRULES_UP_RIGHT: the ring
 * of contacts counter-clockwise as seen on the screen, from Up. Neighbours'
 * numbers differ by 1 (Up-Right and Up are neighbours too); the even ones are
 * the cardinals, the odd ones the diagonals. Bits above the eighth are
 * ignored wherever a set is taken.
 */
typedef unsigned int stickrules_contacts;

enum stickrules_contact {
    STICKRULES_UP = 0,
    STICKRULES_UP_LEFT = 1,
    STICKRULES_LEFT = 2,
    STICKRULES_DOWN_LEFT = 3,
    STICKRULES_DOWN = 4,
    STICKRULES_DOWN_RIGHT = 5,
    STICKRULES_RIGHT = 6,
    STICKRULES_UP_RIGHT = 7
};

#define STICKRULES_CONTACT_COUNT 8
#define STICKRULES_ALL_CONTACTS 0xffu

/*
 * A set of compass points, bit STICKRULES_N to bit STICKRULES_NNE: counter-
 * clockwise from N as seen on the screen (N up, W left). Contact c's own
 * point is point 2c; point 2c + 1 lies between contacts c and c + 1.
 */
typedef unsigned int stickrules_points;

enum stickrules_point {
    STICKRULES_N = 0,
    STICKRULES_NNW = 1,
    STICKRULES_NW = 2,
    STICKRULES_WNW = 3,
    STICKRULES_W = 4,
    STICKRULES_WSW = 5,
    STICKRULES_SW = 6,
    STICKRULES_SSW = 7,
    STICKRULES_S = 8,
    STICKRULES_SSE = 9,
    STICKRULES_SE = 10,
    STICKRULES_ESE = 11,
    STICKRULES_E = 12,
    STICKRULES_ENE = 13,
    STICKRULES_NE = 14,
    STICKRULES_NNE = 15
};

#define STICKRULES_POINT_COUNT 16

/*
 * The six rules, in the order stickscope's screen shows them.
 *
 * SIXTEEN_WAY     each contact held without either neighbour lights its own
 *                 point; two neighbours held together light the point between
 *                 them, unless the cardinal beyond their diagonal is held too.
 *                 WNW is the one exception: only Down-Left puts it out, Up does
 *                 not (Up + Up-Left + Left lights WNW).
 * CARDINAL_FIRST  a held cardinal always lights; a diagonal only without
 *                 either neighbouring cardinal.
 * DIAGONAL_FIRST  a held diagonal always lights; a cardinal only without
 *                 either neighbouring diagonal.
 * EXCLUSIVE       a contact lights its point only held without either
 *                 neighbour.
 * FOUR_WAY_CW     N, W, S and E only: a diagonal counts as the cardinal
 *                 clockwise from it, and a held cardinal always wins.
 * FOUR_WAY_CCW    N, W, S and E only: a diagonal counts as the cardinal
 *                 counter-clockwise from it, and a held diagonal always wins.
 *
 * An answer is a set, exactly what the rule lights; nothing is made up. One
 * contact, or two neighbours, light one point in every rule (EXCLUSIVE lights
 * none for two neighbours). Several points light for contacts apart, such as
 * a worn stick's Up + Down (N and S), in every rule; and for three or more
 * neighbours in a row in every rule but EXCLUSIVE. Of three, those centred on
 * a diagonal light two cardinals in CARDINAL_FIRST and FOUR_WAY_CW (Up +
 * Up-Left + Left: N and W); those centred on a cardinal light two diagonals
 * in DIAGONAL_FIRST, two cardinals in FOUR_WAY_CCW and the two points beside
 * the cardinal in SIXTEEN_WAY (Down-Left + Down + Down-Right: SSW and SSE),
 * where Up-Left + Left + Down-Left lights WSW alone.
 * SIXTEEN_WAY never lights two neighbouring points, nor more than four.
 * Nothing lights while nothing is held, in EXCLUSIVE whenever each contact
 * held has a neighbour held, and in SIXTEEN_WAY for three neighbours centred
 * on a diagonal (but Up + Up-Left + Left) and for all eight.
 */
enum stickrules_rule {
    STICKRULES_SIXTEEN_WAY = 0,
    STICKRULES_CARDINAL_FIRST = 1,
    STICKRULES_DIAGONAL_FIRST = 2,
    STICKRULES_EXCLUSIVE = 3,
    STICKRULES_FOUR_WAY_CW = 4,
    STICKRULES_FOUR_WAY_CCW = 5
};

#define STICKRULES_RULE_COUNT 6

/* The set of eight held flags, each held when not 0, in ring order. */
stickrules_contacts stickrules_contacts_of(int up, int up_left, int left, int down_left, int down,
                                           int down_right, int right, int up_right);

/* The points that `rule` lights for `held`; none for a rule out of range. */
stickrules_points stickrules_answer(int rule, stickrules_contacts held);

/* The points that every rule lights for `held`, indexed by rule. */
void stickrules_answer_all(stickrules_contacts held,
                           stickrules_points answers[STICKRULES_RULE_COUNT]);

/*
 * The contacts that an analog stick at x, y closes (SDL's axis values,
 * -32768 to 32767, y growing downwards; a value beyond that range counts as
 * its end). Pushed at least half way out (x * x + y * y at least
 * 16384 * 16384), it closes every contact whose point is less than 33.75
 * degrees from where it points: a contact alone within 11.25 degrees of its
 * point, two neighbours together between two points. Sixteen zones of 22.5
 * degrees, one for each point; nearer the centre nothing.
 */
stickrules_contacts stickrules_stick_contacts(int x, int y);

/* "16-WAY", "CARDINAL FIRST", ..., as stickscope names them; null for a
 * rule out of range. */
const char* stickrules_rule_name(int rule);

/* "N", "NNW", ...; null for a point out of range. */
const char* stickrules_point_name(int point);

/* The point's compass bearing in degrees, clockwise from N as seen on the
 * screen: N 0, E 90, S 180, WNW 292.5. On the screen (y down) the point's
 * direction is (sin, -cos) of it. -1 for a point out of range. */
double stickrules_point_degrees(int point);

#ifdef __cplusplus
}
#endif

#endif
