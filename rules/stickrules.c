/* SPDX-License-Identifier: Zlib */
/*
 * The six rules work on the ring of contacts as a mask: turning the mask one
 * step round the ring gives every contact's neighbour at once, so each rule
 * is a few operations on whole masks. Their answers, one bit a contact, are
 * then spread onto the sixteen points, a contact's own point being 2c.
 */
#include "stickrules.h"

#define CARDINALS 0x55u /* Up, Left, Down, Right */
#define DIAGONALS 0xaau /* Up-Left, Down-Left, Down-Right, Up-Right */

/*
 * The point between contacts c and c + 1 is put out by the cardinal beyond
 * their diagonal: c + 2 when c is a cardinal, c - 1 when c is a diagonal.
 * WNW, between Up-Left and Left, is the one exception, and deliberately so:
 * Down-Left, beyond Left, puts it out, and Up does not. These are the pairs,
 * by c, that c + 2 puts out; c - 1 puts out the others.
 */
#define PUT_OUT_BEYOND_SECOND (CARDINALS | (1u << STICKRULES_UP_LEFT))

/* Bit c of the result is contact c's counter-clockwise neighbour's. */
static stickrules_contacts counter_clockwise(stickrules_contacts ring)
{
    return ((ring >> 1) | (ring << (STICKRULES_CONTACT_COUNT - 1))) & STICKRULES_ALL_CONTACTS;
}

/* Bit c of the result is contact c's clockwise neighbour's. */
static stickrules_contacts clockwise(stickrules_contacts ring)
{
    return ((ring << 1) | (ring >> (STICKRULES_CONTACT_COUNT - 1))) & STICKRULES_ALL_CONTACTS;
}

/* Contact c's bit becomes point 2c's. */
static stickrules_points own_points(stickrules_contacts ring)
{
    stickrules_points points = ring;
    points = (points | (points << 4)) & 0x0f0fu;
    points = (points | (points << 2)) & 0x3333u;
    points = (points | (points << 1)) & 0x5555u;
    return points;
}

/* What the rules look at: the contacts held and their neighbours. */
struct ring {
    stickrules_contacts held;
    stickrules_contacts next;        /* bit c: c + 1 is held */
    stickrules_contacts beyond_next; /* bit c: c + 2 is held */
    stickrules_contacts previous;    /* bit c: c - 1 is held */
    stickrules_contacts alone;       /* held without either neighbour */
};

static struct ring ring_of(stickrules_contacts held)
{
    struct ring ring;
    ring.held = held & STICKRULES_ALL_CONTACTS;
    ring.next = counter_clockwise(ring.held);
    ring.beyond_next = counter_clockwise(ring.next);
    ring.previous = clockwise(ring.held);
    ring.alone = ring.held & ~ring.next & ~ring.previous;
    return ring;
}

static stickrules_points sixteen_way(const struct ring* ring)
{
    const stickrules_contacts put_out = (ring->beyond_next & PUT_OUT_BEYOND_SECOND) |
                                        (ring->previous & DIAGONALS & ~PUT_OUT_BEYOND_SECOND);
    const stickrules_contacts between = ring->held & ring->next & ~put_out;
    return own_points(ring->alone) | (own_points(between) << 1);
}

static stickrules_points cardinal_first(const struct ring* ring)
{
    return own_points((ring->held & CARDINALS) | (ring->alone & DIAGONALS));
}

static stickrules_points diagonal_first(const struct ring* ring)
{
    return own_points((ring->held & DIAGONALS) | (ring->alone & CARDINALS));
}

static stickrules_points exclusive(const struct ring* ring)
{
    return own_points(ring->alone);
}

/* A cardinal lights held, or for the diagonal after it unless the cardinal
 * beyond that diagonal is held. */
static stickrules_points four_way_cw(const struct ring* ring)
{
    return own_points((ring->held | (ring->next & ~ring->beyond_next)) & CARDINALS);
}

/* A cardinal lights for the diagonal before it, or held unless the diagonal
 * after it is held. */
static stickrules_points four_way_ccw(const struct ring* ring)
{
    return own_points((ring->previous | (ring->held & ~ring->next)) & CARDINALS);
}

static stickrules_points answer(int rule, const struct ring* ring)
{
    switch (rule) {
    case STICKRULES_SIXTEEN_WAY:
        return sixteen_way(ring);
    case STICKRULES_CARDINAL_FIRST:
        return cardinal_first(ring);
    case STICKRULES_DIAGONAL_FIRST:
        return diagonal_first(ring);
    case STICKRULES_EXCLUSIVE:
        return exclusive(ring);
    case STICKRULES_FOUR_WAY_CW:
        return four_way_cw(ring);
    case STICKRULES_FOUR_WAY_CCW:
        return four_way_ccw(ring);
    default:
        return 0;
    }
}

stickrules_contacts stickrules_contacts_of(int up, int up_left, int left, int down_left, int down,
                                           int down_right, int right, int up_right)
{
    stickrules_contacts contacts = 0;
    contacts |= (stickrules_contacts)(up != 0) << STICKRULES_UP;
    contacts |= (stickrules_contacts)(up_left != 0) << STICKRULES_UP_LEFT;
    contacts |= (stickrules_contacts)(left != 0) << STICKRULES_LEFT;
    contacts |= (stickrules_contacts)(down_left != 0) << STICKRULES_DOWN_LEFT;
    contacts |= (stickrules_contacts)(down != 0) << STICKRULES_DOWN;
    contacts |= (stickrules_contacts)(down_right != 0) << STICKRULES_DOWN_RIGHT;
    contacts |= (stickrules_contacts)(right != 0) << STICKRULES_RIGHT;
    contacts |= (stickrules_contacts)(up_right != 0) << STICKRULES_UP_RIGHT;
    return contacts;
}

stickrules_points stickrules_answer(int rule, stickrules_contacts held)
{
    const struct ring ring = ring_of(held);
    return answer(rule, &ring);
}

void stickrules_answer_all(stickrules_contacts held,
                           stickrules_points answers[STICKRULES_RULE_COUNT])
{
    const struct ring ring = ring_of(held);
    answers[STICKRULES_SIXTEEN_WAY] = sixteen_way(&ring);
    answers[STICKRULES_CARDINAL_FIRST] = cardinal_first(&ring);
    answers[STICKRULES_DIAGONAL_FIRST] = diagonal_first(&ring);
    answers[STICKRULES_EXCLUSIVE] = exclusive(&ring);
    answers[STICKRULES_FOUR_WAY_CW] = four_way_cw(&ring);
    answers[STICKRULES_FOUR_WAY_CCW] = four_way_ccw(&ring);
}

/* ---- The analog stick's zones ---- */

/* A stick closes contacts once x * x + y * y reaches this. */
#define HALF_WAY 16384L

/* SDL's axis range. A value beyond it counts as the range's end, so that no
 * product below overflows a 32-bit long. */
#define AXIS_LOWEST (-32768L)
#define AXIS_HIGHEST 32767L

struct vector {
    long x;
    long y;
};

/* Where a contact's reach begins and ends, going clockwise on the screen:
 * 33.75 degrees either side of its point, as vectors 16384 long, rounded. */
struct reach {
    struct vector from;
    struct vector to;
};

static const struct reach REACHES[STICKRULES_CONTACT_COUNT] = {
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
static long cross(struct vector a, struct vector b)
{
    return a.x * b.y - a.y * b.x;
}

static long on_axis(int value)
{
    return value < AXIS_LOWEST ? AXIS_LOWEST : value > AXIS_HIGHEST ? AXIS_HIGHEST : value;
}

stickrules_contacts stickrules_stick_contacts(int x, int y)
{
    struct vector stick;
    stickrules_contacts contacts = 0;
    int contact;
    stick.x = on_axis(x);
    stick.y = on_axis(y);
    /* Each square is at most 2^30: their sum fits in an unsigned long. */
    if ((unsigned long)(stick.x * stick.x) + (unsigned long)(stick.y * stick.y) <
        (unsigned long)(HALF_WAY * HALF_WAY))
        return 0;
    for (contact = 0; contact < STICKRULES_CONTACT_COUNT; ++contact)
        if (cross(REACHES[contact].from, stick) > 0 && cross(stick, REACHES[contact].to) > 0)
            contacts |= 1u << contact;
    return contacts;
}

/* ---- Names and bearings ---- */

static const char* const RULE_NAMES[STICKRULES_RULE_COUNT] = {
    "16-WAY", "CARDINAL FIRST", "DIAGONAL FIRST", "EXCLUSIVE", "4-WAY CW", "4-WAY CCW"};

static const char* const POINT_NAMES[STICKRULES_POINT_COUNT] = {
    "N", "NNW", "NW", "WNW", "W", "WSW", "SW", "SSW",
    "S", "SSE", "SE", "ESE", "E", "ENE", "NE", "NNE"};

static const double POINT_DEGREES[STICKRULES_POINT_COUNT] = {
    0.0,   337.5, 315.0, 292.5, 270.0, 247.5, 225.0, 202.5,
    180.0, 157.5, 135.0, 112.5, 90.0,  67.5,  45.0,  22.5};

const char* stickrules_rule_name(int rule)
{
    return rule >= 0 && rule < STICKRULES_RULE_COUNT ? RULE_NAMES[rule] : 0;
}

const char* stickrules_point_name(int point)
{
    return point >= 0 && point < STICKRULES_POINT_COUNT ? POINT_NAMES[point] : 0;
}

double stickrules_point_degrees(int point)
{
    return point >= 0 && point < STICKRULES_POINT_COUNT ? POINT_DEGREES[point] : -1.0;
}
