/* SPDX-License-Identifier: Zlib */
/*
 * Everything stickrules answers, as text, for its tests to set against the
 * rules' description and against the same program built elsewhere: with
 * another compiler or language, against an installed copy, for ARM.
 *
 *   rule R NAME             each rule's name; "(null)" out of range
 *   point P NAME DEGREES    each point's name and bearing
 *   direction P DX DY       each point's direction as whole numbers
 *   policy P NAME           each heading policy's name; "(null)" out of range
 *   set MASK ANSWER...      every set of contacts, each rule's points by name
 *   stick X Y MASK          the contacts a stick closes, over a grid
 *   far X Y MASK2 MASKN     the same direction beyond SDL's range: (2X, 2Y)
 *                           and the farthest multiple an int holds, for the
 *                           grid's positions half way out or more
 *   version MAJOR MINOR PATCH NUMBER    the header's version macros
 *
 * With positions as arguments (answers X Y X Y ...), only their stick lines.
 *
 * Status 1, with a line on standard error, when two ways of asking the same
 * differ: one rule against all six, the eight flags against the mask, a set
 * with bits above the eight contacts; a null array given to
 * stickrules_answer_all must change nothing.
 */
#include "stickrules.h"

#include <stdio.h>
#include <stdlib.h>

#define GRID_STEP 512L

static const char* shown(const char* name)
{
    return name ? name : "(null)";
}

static void print_points(stickrules_points points)
{
    const char* separator = "";
    int point;
    printf(" ");
    if (points == 0)
        printf("-");
    for (point = 0; point < STICKRULES_POINT_COUNT; ++point)
        if (points & (1u << point)) {
            printf("%s%s", separator, stickrules_point_name(point));
            separator = "+";
        }
}

/* The flags as a game may hold them: any value but 0 is held. */
static stickrules_contacts from_flags(stickrules_contacts mask)
{
    int flags[STICKRULES_CONTACT_COUNT];
    int contact;
    for (contact = 0; contact < STICKRULES_CONTACT_COUNT; ++contact)
        flags[contact] = (mask >> contact) & 1 ? -contact - 1 : 0;
    return stickrules_contacts_of(flags[0], flags[1], flags[2], flags[3], flags[4], flags[5],
                                  flags[6], flags[7]);
}

static int print_set(stickrules_contacts mask)
{
    stickrules_points all[STICKRULES_RULE_COUNT];
    stickrules_points above[STICKRULES_RULE_COUNT];
    int rule;
    int same = from_flags(mask) == mask;
    stickrules_answer_all(mask, all);
    stickrules_answer_all(mask | ~STICKRULES_ALL_CONTACTS, above);
    printf("set 0x%02x", mask);
    for (rule = 0; rule < STICKRULES_RULE_COUNT; ++rule) {
        print_points(all[rule]);
        same = same && stickrules_answer(rule, mask) == all[rule] && above[rule] == all[rule];
    }
    printf("\n");
    if (!same)
        fprintf(stderr, "answers: the ways of asking differ for set 0x%02x\n", mask);
    return same;
}

static long larger(long a, long b)
{
    return a > b ? a : b;
}

/* The grid's positions half way out or more, beyond the range. */
static void print_far(long x, long y)
{
    long most;
    /* In double: the sum passes a 32-bit long's range. */
    if ((double)x * x + (double)y * y < 16384.0 * 16384.0)
        return;
    most = 2147483647L / larger(labs(x), labs(y));
    printf("far %ld %ld 0x%02x 0x%02x\n", x, y,
           stickrules_stick_contacts((int)(2 * x), (int)(2 * y)),
           stickrules_stick_contacts((int)(most * x), (int)(most * y)));
}

/* The stick lines of the positions given, each "X Y" as two arguments. */
static int print_positions(int count, char* positions[])
{
    int i;
    for (i = 0; i + 1 < count; i += 2) {
        const int x = (int)strtol(positions[i], NULL, 10);
        const int y = (int)strtol(positions[i + 1], NULL, 10);
        printf("stick %d %d 0x%02x\n", x, y, stickrules_stick_contacts(x, y));
    }
    return fflush(stdout) == 0 ? 0 : 1;
}

int main(int argc, char* argv[])
{
    int rule;
    int point;
    stickrules_contacts mask;
    long x;
    long y;
    int same = 1;
    if (argc > 1)
        return print_positions(argc - 1, argv + 1);
    printf("version %d %d %d %d\n", STICKRULES_VERSION_MAJOR, STICKRULES_VERSION_MINOR,
           STICKRULES_VERSION_PATCH, STICKRULES_VERSION_NUMBER);
    stickrules_answer_all(STICKRULES_ALL_CONTACTS, NULL);
    for (rule = -1; rule <= STICKRULES_RULE_COUNT; ++rule)
        printf("rule %d %s\n", rule, shown(stickrules_rule_name(rule)));
    for (point = -1; point <= STICKRULES_POINT_COUNT; ++point)
        printf("point %d %s %.1f\n", point, shown(stickrules_point_name(point)),
               stickrules_point_degrees(point));
    for (point = -2; point <= STICKRULES_POINT_COUNT; ++point)
        printf("direction %d %d %d\n", point, stickrules_point_dx(point),
               stickrules_point_dy(point));
    for (rule = -1; rule <= STICKRULES_POLICY_COUNT; ++rule)
        printf("policy %d %s\n", rule, shown(stickrules_policy_name(rule)));
    for (rule = -1; rule <= STICKRULES_RULE_COUNT; rule += STICKRULES_RULE_COUNT + 1)
        printf("answer of rule %d to all eight: %u\n", rule,
               stickrules_answer(rule, STICKRULES_ALL_CONTACTS));
    for (mask = 0; mask <= STICKRULES_ALL_CONTACTS; ++mask)
        same = print_set(mask) && same;
    for (x = -32768L; x <= 32767L; x += GRID_STEP)
        for (y = -32768L; y <= 32767L; y += GRID_STEP)
            printf("stick %ld %ld 0x%02x\n", x, y, stickrules_stick_contacts((int)x, (int)y));
    for (x = -32768L; x <= 32767L; x += GRID_STEP)
        for (y = -32768L; y <= 32767L; y += GRID_STEP)
            print_far(x, y);
    /* The corners the grid leaves out. */
    printf("stick 32767 32767 0x%02x\n", stickrules_stick_contacts(32767, 32767));
    printf("stick 32767 -32768 0x%02x\n", stickrules_stick_contacts(32767, -32768));
    return same && fflush(stdout) == 0 ? 0 : 1;
}
