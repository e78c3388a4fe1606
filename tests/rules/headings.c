/* SPDX-License-Identifier: Zlib */
/*
 * The heading stickrules gives for each of the six rules' answers over a
 * sequence of sets of contacts, for its tests to set against the heading's
 * definition and against the same program built elsewhere.
 *
 *   headings POLICY SETTLE_MS < LINES
 *
 * reads lines "MS HELD" (a time in milliseconds, the contacts held as a
 * hexadecimal mask) and prints for each "MS HELD" and the six rules'
 * headings, each a point's name or "-". Status 2 for an unknown policy.
 */
#include "stickrules.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int policy_named(const char* name)
{
    int policy;
    for (policy = 0; policy < STICKRULES_POLICY_COUNT; ++policy)
        if (strcmp(name, stickrules_policy_name(policy)) == 0)
            return policy;
    return -1;
}

int main(int argc, char* argv[])
{
    stickrules_heading headings[STICKRULES_RULE_COUNT];
    const int policy = argc == 3 ? policy_named(argv[1]) : -1;
    unsigned long ms;
    unsigned int held;
    int rule;
    if (policy < 0) {
        fprintf(stderr, "usage: headings neutral|last|first SETTLE_MS < LINES\n");
        return 2;
    }
    for (rule = 0; rule < STICKRULES_RULE_COUNT; ++rule)
        stickrules_heading_start(&headings[rule], policy, strtoul(argv[2], NULL, 10));
    while (scanf("%lu %x", &ms, &held) == 2) {
        printf("%lu %02x", ms, held);
        for (rule = 0; rule < STICKRULES_RULE_COUNT; ++rule) {
            const int heading =
                stickrules_heading_update(&headings[rule], stickrules_answer(rule, held), ms);
            printf(" %s", heading == STICKRULES_NO_POINT ? "-" : stickrules_point_name(heading));
        }
        printf("\n");
    }
    return fflush(stdout) == 0 ? 0 : 1;
}
