/*
 * Copyright (c) 2026 the stickscope developers
 *
 * This software is provided 'as-is', without any express or implied
 * warranty. In no event will the authors be held liable for any damages
 * arising from the use of this software.
 *
 * Permission is granted to anyone to use this software for any purpose,
 * including commercial applications, and to alter it and redistribute it
 * freely, subject to the following restrictions:
 *
 * 1. The origin of this software must not be misrepresented; you must not
 *    claim that you wrote the original software. If you use this software
 *    in a product, an acknowledgment in the product documentation would be
 *    appreciated but is not required.
 * 2. Altered source versions must be plainly marked as such, and must not be
 *    misrepresented as being the original software.
 * 3. This notice may not be removed or altered from any source distribution.
 *
 * SPDX-License-Identifier: Zlib
 */
/*
 * stickrules: what six rules make of the contacts held on a stick whose
 * eight directions are separate contacts, as stickscope shows them; and the
 * contacts that an analog stick closes, so that a pad plays such a stick.
 *
 * Pure functions of their arguments, but for a heading's state, which the
 * caller owns: no allocation, no hidden state, no I/O. C89, C99 and C++
 * alike. Take it one of three ways (docs/rules.md has each):
 *
 *   - this header alone: in exactly one file of the game,
 *
 *         #define STICKRULES_IMPLEMENTATION
 *         #include "stickrules.h"
 *
 *     and the header alone in the others;
 *   - this header and stickrules.c, compiled with the game (as C or C++);
 *   - the installed library: pkg-config stickrules, or CMake's
 *     find_package(stickrules), add_subdirectory or FetchContent.
 *
 * In a game's loop, with the eight contacts read as flags:
 *
 *     stickrules_contacts held = stickrules_contacts_of(up, up_left, left,
 *         down_left, down, down_right, right, up_right);
 *     stickrules_points lit = stickrules_answer(STICKRULES_CARDINAL_FIRST, held);
 *     if (lit & (1u << STICKRULES_N))
 *         walk_north();
 *
 * An answer may hold several points (the rules below say when), or none for
 * a frame of a fast roll: stickrules_heading_update makes one heading a
 * frame of them under a policy a game chooses (One heading a frame, below).
 * A gamepad's stick plays the contacts through stickrules_stick_contacts.
 *
 * Every name it declares or defines begins with stickrules_ or STICKRULES_,
 * the implementation's own with stickrules_impl_ or STICKRULES_IMPL_, and
 * those are static: the header goes into a unity build beside any other.
 */
#ifndef STICKRULES_H
#define STICKRULES_H

/*
 * The library's version, the one place stickscope keeps its version: the
 * build, the pkg-config file and the CMake package read it from here.
 * STICKRULES_VERSION_NUMBER compares: 10203 is 1.2.3.
 */
#define STICKRULES_VERSION_MAJOR 1
#define STICKRULES_VERSION_MINOR 1
#define STICKRULES_VERSION_PATCH 0
#define STICKRULES_VERSION_NUMBER                                                                  \
    (STICKRULES_VERSION_MAJOR * 10000 + STICKRULES_VERSION_MINOR * 100 + STICKRULES_VERSION_PATCH)

/*
 * What each function is declared and defined with. Extern by default.
 * STICKRULES_STATIC, defined with STICKRULES_IMPLEMENTATION, makes them
 * static: a private copy in that one file, whose unused functions draw no
 * warning from GCC or Clang. STICKRULES_API itself may be defined before
 * the header is included, for a build of one's own. The library's shared
 * build (CMake's BUILD_SHARED_LIBS) defines STICKRULES_SHARED_BUILD to
 * export these functions alone; its users get STICKRULES_SHARED, which
 * imports them on Windows.
 */
#if defined(STICKRULES_STATIC) && !defined(STICKRULES_IMPLEMENTATION)
#error "STICKRULES_STATIC makes a private copy: define STICKRULES_IMPLEMENTATION with it"
#endif
#ifndef STICKRULES_API
#if defined(STICKRULES_STATIC) && defined(__GNUC__)
#define STICKRULES_API static __attribute__((unused))
#elif defined(STICKRULES_STATIC)
#define STICKRULES_API static
#elif defined(_WIN32) && defined(STICKRULES_SHARED_BUILD)
#define STICKRULES_API __declspec(dllexport)
#elif defined(_WIN32) && defined(STICKRULES_SHARED)
#define STICKRULES_API __declspec(dllimport)
#elif defined(STICKRULES_SHARED_BUILD) && defined(__GNUC__)
#define STICKRULES_API extern __attribute__((visibility("default")))
#else
#define STICKRULES_API extern
#endif
#endif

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
 *
 * A rule is passed as an int, not as this enum: a game keeps its rule as a
 * number (a menu's index, a saved setting) and goes through them with an
 * int, which C++ would not take as an enum without a cast; C's compilers
 * would not warn anyway, since C's enumerators are ints. Any int is safe:
 * one out of range lights nothing.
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
STICKRULES_API stickrules_contacts stickrules_contacts_of(int up, int up_left, int left,
                                                          int down_left, int down, int down_right,
                                                          int right, int up_right);

/* The points that `rule` lights for `held`; none for a rule out of range. */
STICKRULES_API stickrules_points stickrules_answer(int rule, stickrules_contacts held);

/* The points that every rule lights for `held`, indexed by rule; nothing
 * is written, and nothing happens, for a null `answers`. */
STICKRULES_API void stickrules_answer_all(stickrules_contacts held,
                                          stickrules_points answers[STICKRULES_RULE_COUNT]);

/*
 * The contacts that an analog stick at x, y closes (SDL's axis values,
 * -32768 to 32767, y growing downwards; a position beyond that range is
 * taken back along its own direction to within it, so that it keeps its
 * direction: (50000, 20000) closes what (25000, 10000) closes). Pushed at least half way out (x * x
 * + y * y at least 16384 * 16384), it closes every contact whose point is less than 33.75 degrees
 * from where it points: a contact alone within 11.25 degrees of its point, two neighbours together
 * between two points. Sixteen zones of 22.5 degrees, one for each point; nearer the centre nothing.
 */
STICKRULES_API stickrules_contacts stickrules_stick_contacts(int x, int y);

/* "16-WAY", "CARDINAL FIRST", ..., as stickscope names them; null for a
 * rule out of range. */
STICKRULES_API const char* stickrules_rule_name(int rule);

/* "N", "NNW", ...; null for a point out of range. */
STICKRULES_API const char* stickrules_point_name(int point);

/* The point's compass bearing in degrees, clockwise from N as seen on the
 * screen: N 0, E 90, S 180, WNW 292.5. On the screen (y down) the point's
 * direction is (sin, -cos) of it. -1 for a point out of range. */
STICKRULES_API double stickrules_point_degrees(int point);

/* ---- One heading a frame ---- */

/*
 * A game that has chosen a rule next needs one movement a frame, and a
 * rule's answer may hold several points or, for a frame of a fast roll,
 * none. A heading is one point, or none (STICKRULES_NO_POINT), made from one
 * rule's answers over time by a policy, then settled. From the points lit
 * now and since when each has been lit without a break (a point that goes
 * out and lights again starts anew):
 *
 * NEUTRAL  the one point lit; none when none or several are. Suits the
 *          opposites of a fighting game, where holding both must do
 *          neither, and any game where no move is better than a wrong one.
 * LAST     the point that began to light most recently: the latest press
 *          wins, as a platformer's run wants (rolling from Left to Right
 *          turns at once). None when several began at that same moment, or
 *          when nothing is lit.
 * FIRST    the point this policy gave until now, while it is still lit;
 *          otherwise the point lit longest: what was pressed first holds,
 *          as a menu's cursor wants (a neighbour brushed on the way does
 *          not move it). None when several began at that same moment, or
 *          when nothing is lit.
 *
 * A worn stick's Up, then Up + Down, then Down released gives N, S, N under
 * LAST, N, N, N under FIRST and N, none, N under NEUTRAL; with Up released
 * instead, N, S, S; N, N, S; and N, none, S. Up + Down closed together is
 * none under all three. Up + Up-Left + Left closed one after another gives,
 * under CARDINAL FIRST and 4-WAY CW, which light N, then N, then N and W:
 * none under NEUTRAL, W under LAST and N under FIRST once Left closes;
 * closed together, none under all three. The other rules light one point
 * for the three (16-WAY WNW, DIAGONAL FIRST NW, 4-WAY CCW W; EXCLUSIVE
 * none), which every policy then gives.
 *
 * Settling, settle_ms ms (0 is the policy itself): the heading starts as
 * none and takes the policy's value once that value has been the policy's
 * for settle_ms without a change (taken at the moment it reaches settle_ms,
 * even if the policy changes at that moment); until then it keeps what it
 * had. A settle bridges a state shorter than itself, such as the frame or
 * two that EXCLUSIVE goes dark in a fast roll, at the cost of settle_ms on
 * every change of heading.
 */
enum stickrules_policy { STICKRULES_NEUTRAL = 0, STICKRULES_LAST = 1, STICKRULES_FIRST = 2 };

#define STICKRULES_POLICY_COUNT 3

/* A heading that is no point. */
#define STICKRULES_NO_POINT (-1)

/* What a heading keeps of one moment; the fields are the library's. */
struct stickrules_heading_moment {
    unsigned long since[STICKRULES_POINT_COUNT]; /* when each lit point began to light */
    unsigned long value_since;                   /* when the policy's value last changed */
    stickrules_points lit;
    int value;   /* the policy's value: a point, or STICKRULES_NO_POINT */
    int heading; /* the settled heading */
};

/*
 * One heading's state: a plain struct the caller owns, as many as it likes
 * (one a player), set up by stickrules_heading_start; its fields are the
 * library's. No allocation: copying it copies the heading.
 */
typedef struct stickrules_heading {
    struct stickrules_heading_moment now;
    struct stickrules_heading_moment before; /* just before `time`, for a second answer at it */
    unsigned long time;                      /* of the last update */
    unsigned long settle_ms;
    int policy;
    int started; /* updated at least once */
    int changed; /* the answer changed at `time`: `before` holds what was */
} stickrules_heading;

/* Sets `heading` up for `policy` (a policy out of range gives none always)
 * and `settle_ms`. */
STICKRULES_API void stickrules_heading_start(stickrules_heading* heading, int policy,
                                             unsigned long settle_ms);

/*
 * The heading at `ms`, the rule's answer being `lit` from then on: a point,
 * or STICKRULES_NO_POINT. It is the definition's at that time as long as
 * every change of the answer is passed at the time it happens; a call in
 * between with the same answer changes nothing but the settling, so a game
 * simply calls it every frame. Times are in milliseconds, never going back,
 * counted as SDL_GetTicks counts them (only their differences, modulo 2^32,
 * count, so its wrap does no harm). A second call at the same time takes
 * the place of the first.
 */
STICKRULES_API int stickrules_heading_update(stickrules_heading* heading, stickrules_points lit,
                                             unsigned long ms);

/* "neutral", "last", "first"; null for a policy out of range. */
STICKRULES_API const char* stickrules_policy_name(int policy);

/*
 * The point's direction on the screen as whole numbers, y growing
 * downwards, STICKRULES_DIRECTION_LENGTH long for every point (rounded):
 * N (0, -1024), E (1024, 0), NE (724, -724). 0 for STICKRULES_NO_POINT or a
 * point out of range, so that a heading of none moves nothing:
 *
 *     x += speed * stickrules_point_dx(heading) / STICKRULES_DIRECTION_LENGTH;
 */
#define STICKRULES_DIRECTION_LENGTH 1024
STICKRULES_API int stickrules_point_dx(int point);
STICKRULES_API int stickrules_point_dy(int point);

#ifdef __cplusplus
}
#endif

#endif

/* ---- The implementation, in the one file that asks for it ---- */

#if defined(STICKRULES_IMPLEMENTATION) && !defined(STICKRULES_IMPL_DONE)
#define STICKRULES_IMPL_DONE

#ifdef __cplusplus
extern "C" {
#endif

/*
 * The six rules work on the ring of contacts as a mask: turning the mask one
 * step round the ring gives every contact's neighbour at once, so each rule
 * is a few operations on whole masks. Their answers, one bit a contact, are
 * then spread onto the sixteen points, a contact's own point being 2c.
 */
#define STICKRULES_IMPL_CARDINALS 0x55u /* Up, Left, Down, Right */
#define STICKRULES_IMPL_DIAGONALS 0xaau /* Up-Left, Down-Left, Down-Right, Up-Right */

/*
 * The point between contacts c and c + 1 is put out by the cardinal beyond
 * their diagonal: c + 2 when c is a cardinal, c - 1 when c is a diagonal.
 * WNW, between Up-Left and Left, is the one exception, and deliberately so:
 * Down-Left, beyond Left, puts it out, and Up does not. These are the pairs,
 * by c, that c + 2 puts out; c - 1 puts out the others.
 */
#define STICKRULES_IMPL_PUT_OUT_BEYOND_SECOND                                                      \
    (STICKRULES_IMPL_CARDINALS | (1u << STICKRULES_UP_LEFT))

/* Bit c of the result is contact c's counter-clockwise neighbour's. */
static stickrules_contacts stickrules_impl_counter_clockwise(stickrules_contacts ring)
{
    return ((ring >> 1) | (ring << (STICKRULES_CONTACT_COUNT - 1))) & STICKRULES_ALL_CONTACTS;
}

/* Bit c of the result is contact c's clockwise neighbour's. */
static stickrules_contacts stickrules_impl_clockwise(stickrules_contacts ring)
{
    return ((ring << 1) | (ring >> (STICKRULES_CONTACT_COUNT - 1))) & STICKRULES_ALL_CONTACTS;
}

/* Contact c's bit becomes point 2c's. */
static stickrules_points stickrules_impl_own_points(stickrules_contacts ring)
{
    stickrules_points points = ring;
    points = (points | (points << 4)) & 0x0f0fu;
    points = (points | (points << 2)) & 0x3333u;
    points = (points | (points << 1)) & 0x5555u;
    return points;
}

/* What the rules look at: the contacts held and their neighbours. */
struct stickrules_impl_ring {
    stickrules_contacts held;
    stickrules_contacts next;        /* bit c: c + 1 is held */
    stickrules_contacts beyond_next; /* bit c: c + 2 is held */
    stickrules_contacts previous;    /* bit c: c - 1 is held */
    stickrules_contacts alone;       /* held without either neighbour */
};

static struct stickrules_impl_ring stickrules_impl_ring_of(stickrules_contacts held)
{
    struct stickrules_impl_ring ring;
    ring.held = held & STICKRULES_ALL_CONTACTS;
    ring.next = stickrules_impl_counter_clockwise(ring.held);
    ring.beyond_next = stickrules_impl_counter_clockwise(ring.next);
    ring.previous = stickrules_impl_clockwise(ring.held);
    ring.alone = ring.held & ~ring.next & ~ring.previous;
    return ring;
}

static stickrules_points stickrules_impl_sixteen_way(const struct stickrules_impl_ring* ring)
{
    const stickrules_contacts put_out =
        (ring->beyond_next & STICKRULES_IMPL_PUT_OUT_BEYOND_SECOND) |
        (ring->previous & STICKRULES_IMPL_DIAGONALS & ~STICKRULES_IMPL_PUT_OUT_BEYOND_SECOND);
    const stickrules_contacts between = ring->held & ring->next & ~put_out;
    return stickrules_impl_own_points(ring->alone) | (stickrules_impl_own_points(between) << 1);
}

static stickrules_points stickrules_impl_cardinal_first(const struct stickrules_impl_ring* ring)
{
    return stickrules_impl_own_points((ring->held & STICKRULES_IMPL_CARDINALS) |
                                      (ring->alone & STICKRULES_IMPL_DIAGONALS));
}

static stickrules_points stickrules_impl_diagonal_first(const struct stickrules_impl_ring* ring)
{
    return stickrules_impl_own_points((ring->held & STICKRULES_IMPL_DIAGONALS) |
                                      (ring->alone & STICKRULES_IMPL_CARDINALS));
}

static stickrules_points stickrules_impl_exclusive(const struct stickrules_impl_ring* ring)
{
    return stickrules_impl_own_points(ring->alone);
}

/* A cardinal lights held, or for the diagonal after it unless the cardinal
 * beyond that diagonal is held. */
static stickrules_points stickrules_impl_four_way_cw(const struct stickrules_impl_ring* ring)
{
    return stickrules_impl_own_points((ring->held | (ring->next & ~ring->beyond_next)) &
                                      STICKRULES_IMPL_CARDINALS);
}

/* A cardinal lights for the diagonal before it, or held unless the diagonal
 * after it is held. */
static stickrules_points stickrules_impl_four_way_ccw(const struct stickrules_impl_ring* ring)
{
    return stickrules_impl_own_points((ring->previous | (ring->held & ~ring->next)) &
                                      STICKRULES_IMPL_CARDINALS);
}

static stickrules_points stickrules_impl_answer(int rule, const struct stickrules_impl_ring* ring)
{
    switch (rule) {
    case STICKRULES_SIXTEEN_WAY:
        return stickrules_impl_sixteen_way(ring);
    case STICKRULES_CARDINAL_FIRST:
        return stickrules_impl_cardinal_first(ring);
    case STICKRULES_DIAGONAL_FIRST:
        return stickrules_impl_diagonal_first(ring);
    case STICKRULES_EXCLUSIVE:
        return stickrules_impl_exclusive(ring);
    case STICKRULES_FOUR_WAY_CW:
        return stickrules_impl_four_way_cw(ring);
    case STICKRULES_FOUR_WAY_CCW:
        return stickrules_impl_four_way_ccw(ring);
    default:
        return 0;
    }
}

/* The contact's bit when its flag is held. */
static stickrules_contacts stickrules_impl_flag(int held, int contact)
{
    return held ? 1u << contact : 0u;
}

STICKRULES_API stickrules_contacts stickrules_contacts_of(int up, int up_left, int left,
                                                          int down_left, int down, int down_right,
                                                          int right, int up_right)
{
    return stickrules_impl_flag(up, STICKRULES_UP) |
           stickrules_impl_flag(up_left, STICKRULES_UP_LEFT) |
           stickrules_impl_flag(left, STICKRULES_LEFT) |
           stickrules_impl_flag(down_left, STICKRULES_DOWN_LEFT) |
           stickrules_impl_flag(down, STICKRULES_DOWN) |
           stickrules_impl_flag(down_right, STICKRULES_DOWN_RIGHT) |
           stickrules_impl_flag(right, STICKRULES_RIGHT) |
           stickrules_impl_flag(up_right, STICKRULES_UP_RIGHT);
}

STICKRULES_API stickrules_points stickrules_answer(int rule, stickrules_contacts held)
{
    const struct stickrules_impl_ring ring = stickrules_impl_ring_of(held);
    return stickrules_impl_answer(rule, &ring);
}

STICKRULES_API void stickrules_answer_all(stickrules_contacts held,
                                          stickrules_points answers[STICKRULES_RULE_COUNT])
{
    const struct stickrules_impl_ring ring = stickrules_impl_ring_of(held);
    if (!answers)
        return;
    answers[STICKRULES_SIXTEEN_WAY] = stickrules_impl_sixteen_way(&ring);
    answers[STICKRULES_CARDINAL_FIRST] = stickrules_impl_cardinal_first(&ring);
    answers[STICKRULES_DIAGONAL_FIRST] = stickrules_impl_diagonal_first(&ring);
    answers[STICKRULES_EXCLUSIVE] = stickrules_impl_exclusive(&ring);
    answers[STICKRULES_FOUR_WAY_CW] = stickrules_impl_four_way_cw(&ring);
    answers[STICKRULES_FOUR_WAY_CCW] = stickrules_impl_four_way_ccw(&ring);
}

/* ---- The analog stick's zones ---- */

/* A stick closes contacts once x * x + y * y reaches this squared. */
#define STICKRULES_IMPL_HALF_WAY 16384L

/* SDL's axis range: how far a position may lie from the centre on each side
 * along an axis, upwards and downwards. */
#define STICKRULES_IMPL_AXIS_LOWEST (-32768L)
#define STICKRULES_IMPL_AXIS_HIGHEST 32767L

struct stickrules_impl_vector {
    long x;
    long y;
};

/* Where a contact's reach begins and ends, going clockwise on the screen:
 * 33.75 degrees either side of its point, as vectors 16384 long, rounded. */
struct stickrules_impl_reach {
    struct stickrules_impl_vector from;
    struct stickrules_impl_vector to;
};

static const struct stickrules_impl_reach STICKRULES_IMPL_REACHES[STICKRULES_CONTACT_COUNT] = {
    {{-9102, -13623}, {9102, -13623}},  /* Up: 326.25 to 33.75 degrees */
    {{-16069, -3196}, {-3196, -16069}}, /* Up-Left: 281.25 to 348.75 */
    {{-13623, 9102}, {-13623, -9102}},  /* Left: 236.25 to 303.75 */
    {{-3196, 16069}, {-16069, 3196}},   /* Down-Left: 191.25 to 258.75 */
    {{9102, 13623}, {-9102, 13623}},    /* Down: 146.25 to 213.75 */
    {{16069, 3196}, {3196, 16069}},     /* Down-Right: 101.25 to 168.75 */
    {{13623, -9102}, {13623, 9102}},    /* Right: 56.25 to 123.75 */
    {{3196, -16069}, {16069, -3196}},   /* Up-Right: 11.25 to 78.75 */
};

/* Positive when b lies clockwise of a on the screen, less than half a turn
 * on. Both within 32768 of 0, and a within 16384: it fits in a long. */
static long stickrules_impl_cross(struct stickrules_impl_vector a, struct stickrules_impl_vector b)
{
    return a.x * b.y - a.y * b.x;
}

/* |value|, for any int; the one int with no positive, on a machine whose
 * long is as short as its int, a unit short of it. */
static long stickrules_impl_magnitude(long value)
{
    return value >= 0 ? value : value < -2147483647L ? 2147483647L : -value;
}

/* value / divisor, rounded towards 0 alike on every machine. */
static long stickrules_impl_divided(long value, long divisor)
{
    const long quotient = stickrules_impl_magnitude(value) / divisor;
    return value < 0 ? -quotient : quotient;
}

/*
 * The stick within SDL's range: a position beyond it is divided down, both
 * axes by the same whole number, the least that brings the farther axis
 * within 32767, so that it keeps its direction (to within a unit): an exact
 * multiple of a position within the range comes back to that position.
 */
static struct stickrules_impl_vector stickrules_impl_within_range(long x, long y)
{
    struct stickrules_impl_vector stick;
    const long farthest = stickrules_impl_magnitude(x) > stickrules_impl_magnitude(y)
                              ? stickrules_impl_magnitude(x)
                              : stickrules_impl_magnitude(y);
    const long divisor = farthest / (STICKRULES_IMPL_AXIS_HIGHEST + 1) + 1;
    const int within = x >= STICKRULES_IMPL_AXIS_LOWEST && x <= STICKRULES_IMPL_AXIS_HIGHEST &&
                       y >= STICKRULES_IMPL_AXIS_LOWEST && y <= STICKRULES_IMPL_AXIS_HIGHEST;
    stick.x = within ? x : stickrules_impl_divided(x, divisor);
    stick.y = within ? y : stickrules_impl_divided(y, divisor);
    return stick;
}

/* At least half way out: x * x + y * y at least 16384 * 16384, worked out
 * only where neither axis alone is, so that the sum fits in a long. */
static int stickrules_impl_past_half_way(struct stickrules_impl_vector stick)
{
    const long x = stickrules_impl_magnitude(stick.x);
    const long y = stickrules_impl_magnitude(stick.y);
    return x >= STICKRULES_IMPL_HALF_WAY || y >= STICKRULES_IMPL_HALF_WAY ||
           x * x + y * y >= STICKRULES_IMPL_HALF_WAY * STICKRULES_IMPL_HALF_WAY;
}

STICKRULES_API stickrules_contacts stickrules_stick_contacts(int x, int y)
{
    const struct stickrules_impl_vector stick = stickrules_impl_within_range(x, y);
    stickrules_contacts contacts = 0;
    int contact;
    if (!stickrules_impl_past_half_way(stick))
        return 0;
    for (contact = 0; contact < STICKRULES_CONTACT_COUNT; ++contact)
        if (stickrules_impl_cross(STICKRULES_IMPL_REACHES[contact].from, stick) > 0 &&
            stickrules_impl_cross(stick, STICKRULES_IMPL_REACHES[contact].to) > 0)
            contacts |= 1u << contact;
    return contacts;
}

/* ---- Names and bearings ---- */

/* Each table of names ends in a null pointer, for a number out of range; it
 * is the one entry left out of its initialiser, which C and C++ alike make
 * null, so that no compiler warns of a zero taken as a pointer. */
static const char* const STICKRULES_IMPL_RULE_NAMES[STICKRULES_RULE_COUNT + 1] = {
    "16-WAY", "CARDINAL FIRST", "DIAGONAL FIRST", "EXCLUSIVE", "4-WAY CW", "4-WAY CCW"};

static const char* const STICKRULES_IMPL_POINT_NAMES[STICKRULES_POINT_COUNT + 1] = {
    "N", "NNW", "NW", "WNW", "W", "WSW", "SW", "SSW",
    "S", "SSE", "SE", "ESE", "E", "ENE", "NE", "NNE"};

static const double STICKRULES_IMPL_POINT_DEGREES[STICKRULES_POINT_COUNT] = {
    0.0,   337.5, 315.0, 292.5, 270.0, 247.5, 225.0, 202.5,
    180.0, 157.5, 135.0, 112.5, 90.0,  67.5,  45.0,  22.5};

STICKRULES_API const char* stickrules_rule_name(int rule)
{
    return STICKRULES_IMPL_RULE_NAMES[rule >= 0 && rule < STICKRULES_RULE_COUNT
                                          ? rule
                                          : STICKRULES_RULE_COUNT];
}

STICKRULES_API const char* stickrules_point_name(int point)
{
    return STICKRULES_IMPL_POINT_NAMES[point >= 0 && point < STICKRULES_POINT_COUNT
                                           ? point
                                           : STICKRULES_POINT_COUNT];
}

STICKRULES_API double stickrules_point_degrees(int point)
{
    return point >= 0 && point < STICKRULES_POINT_COUNT ? STICKRULES_IMPL_POINT_DEGREES[point]
                                                        : -1.0;
}

/* ---- One heading a frame ---- */

/* Milliseconds from `from` to `to`, as SDL_GetTicks's 32 bits count them. */
static unsigned long stickrules_impl_elapsed(unsigned long from, unsigned long to)
{
    return (to - from) & 0xfffffffful;
}

/* The heading takes the policy's value once it has held for the settle. */
static void stickrules_impl_settle(struct stickrules_heading_moment* moment,
                                   unsigned long settle_ms, unsigned long ms)
{
    if (stickrules_impl_elapsed(moment->value_since, ms) >= settle_ms)
        moment->heading = moment->value;
}

/* The lit point that began to light most recently (`newest`) or longest
 * ago; none when several began at that moment, or none is lit. */
static int stickrules_impl_began(const struct stickrules_heading_moment* moment, unsigned long ms,
                                 int newest)
{
    int best = STICKRULES_NO_POINT;
    unsigned long best_age = 0;
    int tied = 0;
    int point;
    for (point = 0; point < STICKRULES_POINT_COUNT; ++point) {
        const unsigned long age = stickrules_impl_elapsed(moment->since[point], ms);
        if (!(moment->lit & (1u << point)))
            continue;
        if (best == STICKRULES_NO_POINT || (newest ? age < best_age : age > best_age)) {
            best = point;
            best_age = age;
            tied = 0;
        } else if (age == best_age) {
            tied = 1;
        }
    }
    return tied ? STICKRULES_NO_POINT : best;
}

/* The one point lit, or none. */
static int stickrules_impl_alone(stickrules_points lit)
{
    int point;
    for (point = 0; point < STICKRULES_POINT_COUNT; ++point)
        if (lit == 1u << point)
            return point;
    return STICKRULES_NO_POINT;
}

static int stickrules_impl_policy_value(int policy, const struct stickrules_heading_moment* moment,
                                        unsigned long ms)
{
    switch (policy) {
    case STICKRULES_NEUTRAL:
        return stickrules_impl_alone(moment->lit);
    case STICKRULES_LAST:
        return stickrules_impl_began(moment, ms, 1);
    case STICKRULES_FIRST:
        /* The point it gave stays the one lit longest while it is lit:
         * every point lit since began after it. */
        return stickrules_impl_began(moment, ms, 0);
    default:
        return STICKRULES_NO_POINT;
    }
}

/* The answer becomes `lit` at `ms`. */
static void stickrules_impl_change(const stickrules_heading* heading,
                                   struct stickrules_heading_moment* moment, stickrules_points lit,
                                   unsigned long ms)
{
    int value;
    int point;
    stickrules_impl_settle(moment, heading->settle_ms, ms);
    for (point = 0; point < STICKRULES_POINT_COUNT; ++point)
        if ((lit & ~moment->lit) & (1u << point))
            moment->since[point] = ms;
    moment->lit = lit;
    value = stickrules_impl_policy_value(heading->policy, moment, ms);
    if (value != moment->value) {
        moment->value = value;
        moment->value_since = ms;
    }
    stickrules_impl_settle(moment, heading->settle_ms, ms);
}

STICKRULES_API void stickrules_heading_start(stickrules_heading* heading, int policy,
                                             unsigned long settle_ms)
{
    int point;
    for (point = 0; point < STICKRULES_POINT_COUNT; ++point)
        heading->now.since[point] = 0;
    heading->now.value_since = 0;
    heading->now.lit = 0;
    heading->now.value = STICKRULES_NO_POINT;
    heading->now.heading = STICKRULES_NO_POINT;
    heading->before = heading->now;
    heading->time = 0;
    heading->settle_ms = settle_ms;
    heading->policy = policy;
    heading->started = 0;
    heading->changed = 0;
}

STICKRULES_API int stickrules_heading_update(stickrules_heading* heading, stickrules_points lit,
                                             unsigned long ms)
{
    lit &= 0xffffu;
    if (!heading->started)
        heading->now.value_since = ms;
    if (!heading->started || ms != heading->time) {
        heading->started = 1;
        heading->time = ms;
        heading->changed = 0;
    }
    /* A second answer at the same time: as if the first had not been. */
    if (heading->changed)
        heading->now = heading->before;
    if (lit != heading->now.lit) {
        heading->before = heading->now;
        heading->changed = 1;
        stickrules_impl_change(heading, &heading->now, lit, ms);
    } else {
        heading->changed = 0;
        stickrules_impl_settle(&heading->now, heading->settle_ms, ms);
    }
    return heading->now.heading;
}

static const char* const STICKRULES_IMPL_POLICY_NAMES[STICKRULES_POLICY_COUNT + 1] = {
    "neutral", "last", "first"};

/* Each point's direction, 1024 long, rounded: (1024 sin, -1024 cos) of its
 * bearing. The last entry, for no point, is none. */
static const int STICKRULES_IMPL_DX[STICKRULES_POINT_COUNT + 1] = {
    0, -392, -724, -946, -1024, -946, -724, -392, 0, 392, 724, 946, 1024, 946, 724, 392, 0};
static const int STICKRULES_IMPL_DY[STICKRULES_POINT_COUNT + 1] = {
    -1024, -946, -724, -392, 0, 392, 724, 946, 1024, 946, 724, 392, 0, -392, -724, -946, 0};

STICKRULES_API const char* stickrules_policy_name(int policy)
{
    return STICKRULES_IMPL_POLICY_NAMES[policy >= 0 && policy < STICKRULES_POLICY_COUNT
                                            ? policy
                                            : STICKRULES_POLICY_COUNT];
}

STICKRULES_API int stickrules_point_dx(int point)
{
    return STICKRULES_IMPL_DX[point >= 0 && point < STICKRULES_POINT_COUNT
                                  ? point
                                  : STICKRULES_POINT_COUNT];
}

STICKRULES_API int stickrules_point_dy(int point)
{
    return STICKRULES_IMPL_DY[point >= 0 && point < STICKRULES_POINT_COUNT
                                  ? point
                                  : STICKRULES_POINT_COUNT];
}

#ifdef __cplusplus
}
#endif

#endif
