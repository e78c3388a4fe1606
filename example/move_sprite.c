/* SPDX-License-Identifier: Zlib */
/*
 * A small SDL 1.2 game loop that moves a sprite with the stick's eight
 * contacts through one of stickrules's rules and a heading: a start to copy
 * into a game.
 *
 *   stickrules-example [RULE [POLICY[:MS]]]
 *
 * RULE as stickscope names it ("16-WAY", "CARDINAL FIRST", ...), 16-WAY if
 * none; POLICY the heading's ("neutral", "last", "first"), last if none,
 * settled for MS milliseconds (0 to 1000, 0 if none).
 *
 * Joystick 0's buttons 0 to 7 are the contacts, as the console reports its
 * stick, and button 8 (START) ends the game. A pad's stick (axes 0 and 1)
 * closes the contacts as stickscope's desktop does, and on a keyboard
 * Q W E A D Z X C stand for them around S, Escape for START. It prints what
 * the rule lights and the heading, with where the sprite is, each time they
 * change, and where the sprite ended.
 */
#include "stickrules.h"

#include <SDL.h>
#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define SCREEN_WIDTH 320
#define SCREEN_HEIGHT 240
#define SPRITE_SIZE 8
#define FRAME_MS 16
#define STEP_PIXELS 2
#define MAX_SETTLE_MS 1000
#define EXIT_BUTTON 8

struct key_contact {
    SDLKey key;
    int contact;
};

static const struct key_contact KEYS[STICKRULES_CONTACT_COUNT] = {
    {SDLK_w, STICKRULES_UP},        {SDLK_q, STICKRULES_UP_LEFT}, {SDLK_a, STICKRULES_LEFT},
    {SDLK_z, STICKRULES_DOWN_LEFT}, {SDLK_x, STICKRULES_DOWN},    {SDLK_c, STICKRULES_DOWN_RIGHT},
    {SDLK_d, STICKRULES_RIGHT},     {SDLK_e, STICKRULES_UP_RIGHT}};

/* What holds the contacts: the joystick's buttons, a pad's stick, keys. */
struct controls {
    stickrules_contacts buttons;
    stickrules_contacts keys;
    int stick_x;
    int stick_y;
    int quit;
};

static stickrules_contacts set_bit(stickrules_contacts set, int contact, int held)
{
    return held ? set | (1u << contact) : set & ~(1u << contact);
}

static void take_event(struct controls* controls, const SDL_Event* event)
{
    int i;
    switch (event->type) {
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP:
        if (event->jbutton.button == EXIT_BUTTON && event->type == SDL_JOYBUTTONDOWN)
            controls->quit = 1;
        else if (event->jbutton.button < STICKRULES_CONTACT_COUNT)
            controls->buttons =
                set_bit(controls->buttons, event->jbutton.button, event->type == SDL_JOYBUTTONDOWN);
        break;
    case SDL_JOYAXISMOTION:
        if (event->jaxis.axis == 0)
            controls->stick_x = event->jaxis.value;
        else if (event->jaxis.axis == 1)
            controls->stick_y = event->jaxis.value;
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        if (event->key.keysym.sym == SDLK_ESCAPE && event->type == SDL_KEYDOWN)
            controls->quit = 1;
        for (i = 0; i < STICKRULES_CONTACT_COUNT; ++i)
            if (event->key.keysym.sym == KEYS[i].key)
                controls->keys =
                    set_bit(controls->keys, KEYS[i].contact, event->type == SDL_KEYDOWN);
        break;
    case SDL_QUIT:
        controls->quit = 1;
        break;
    }
}

static stickrules_contacts contacts_held(const struct controls* controls)
{
    return controls->buttons | controls->keys |
           stickrules_stick_contacts(controls->stick_x, controls->stick_y);
}

/*
 * The sprite's place in 1/STICKRULES_DIRECTION_LENGTH pixels, so that it
 * moves by the heading's whole-number direction, STEP_PIXELS a frame,
 * without floating point; a heading of none moves it not at all.
 */
struct sprite {
    long x;
    long y;
};

static long within(long value, long highest)
{
    return value < 0 ? 0 : value > highest ? highest : value;
}

static void step(int heading, struct sprite* sprite)
{
    sprite->x = within(sprite->x + STEP_PIXELS * stickrules_point_dx(heading),
                       (SCREEN_WIDTH - SPRITE_SIZE) * (long)STICKRULES_DIRECTION_LENGTH);
    sprite->y = within(sprite->y + STEP_PIXELS * stickrules_point_dy(heading),
                       (SCREEN_HEIGHT - SPRITE_SIZE) * (long)STICKRULES_DIRECTION_LENGTH);
}

static int pixels(long place)
{
    return (int)(place / STICKRULES_DIRECTION_LENGTH);
}

static void print_lit(stickrules_points lit)
{
    const char* separator = "";
    int point;
    printf("lights ");
    if (lit == 0)
        printf("nothing");
    for (point = 0; point < STICKRULES_POINT_COUNT; ++point)
        if (lit & (1u << point)) {
            printf("%s%s", separator, stickrules_point_name(point));
            separator = "+";
        }
    printf("\n");
    fflush(stdout);
}

static void print_heading(int heading, const struct sprite* sprite)
{
    printf("heading %s at %d, %d\n",
           heading == STICKRULES_NO_POINT ? "none" : stickrules_point_name(heading),
           pixels(sprite->x), pixels(sprite->y));
    fflush(stdout);
}

static void draw(SDL_Surface* screen, const struct sprite* place)
{
    SDL_Rect sprite;
    sprite.x = (Sint16)pixels(place->x);
    sprite.y = (Sint16)pixels(place->y);
    sprite.w = SPRITE_SIZE;
    sprite.h = SPRITE_SIZE;
    SDL_FillRect(screen, NULL, SDL_MapRGB(screen->format, 16, 24, 48));
    SDL_FillRect(screen, &sprite, SDL_MapRGB(screen->format, 255, 208, 64));
    SDL_Flip(screen);
}

static int rule_named(const char* name)
{
    int rule;
    for (rule = 0; rule < STICKRULES_RULE_COUNT; ++rule)
        if (strcmp(name, stickrules_rule_name(rule)) == 0)
            return rule;
    return -1;
}

/* The policy of POLICY or POLICY:MS, with its settle; -1 when either is
 * not one of them. */
static int policy_named(const char* text, unsigned long* settle_ms)
{
    const char* colon = strchr(text, ':');
    const size_t length = colon ? (size_t)(colon - text) : strlen(text);
    int policy;
    *settle_ms = 0;
    if (colon) {
        char* end;
        if (!isdigit((unsigned char)colon[1]))
            return -1;
        *settle_ms = strtoul(colon + 1, &end, 10);
        if (*end != '\0' || *settle_ms > MAX_SETTLE_MS)
            return -1;
    }
    for (policy = 0; policy < STICKRULES_POLICY_COUNT; ++policy)
        if (strlen(stickrules_policy_name(policy)) == length &&
            strncmp(text, stickrules_policy_name(policy), length) == 0)
            return policy;
    return -1;
}

static int usage(void)
{
    int i;
    fprintf(stderr, "usage: stickrules-example [RULE [POLICY[:MS]]], RULE one of:");
    for (i = 0; i < STICKRULES_RULE_COUNT; ++i)
        fprintf(stderr, "%s \"%s\"", i ? "," : "", stickrules_rule_name(i));
    fprintf(stderr, "; POLICY one of:");
    for (i = 0; i < STICKRULES_POLICY_COUNT; ++i)
        fprintf(stderr, "%s %s", i ? "," : "", stickrules_policy_name(i));
    fprintf(stderr, "; MS 0 to %d\n", MAX_SETTLE_MS);
    return 2;
}

int main(int argc, char* argv[])
{
    const int rule = argc > 1 ? rule_named(argv[1]) : STICKRULES_SIXTEEN_WAY;
    unsigned long settle_ms;
    const int policy = policy_named(argc > 2 ? argv[2] : "last", &settle_ms);
    struct controls controls = {0, 0, 0, 0, 0};
    stickrules_points lit = 0;
    stickrules_heading heading;
    int headed = STICKRULES_NO_POINT;
    struct sprite sprite;
    SDL_Surface* screen;
    SDL_Event event;

    sprite.x = (SCREEN_WIDTH - SPRITE_SIZE) / 2 * (long)STICKRULES_DIRECTION_LENGTH;
    sprite.y = (SCREEN_HEIGHT - SPRITE_SIZE) / 2 * (long)STICKRULES_DIRECTION_LENGTH;
    if (argc > 3 || rule < 0 || policy < 0)
        return usage();
    stickrules_heading_start(&heading, policy, settle_ms);
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_JOYSTICK) != 0 ||
        !(screen = SDL_SetVideoMode(SCREEN_WIDTH, SCREEN_HEIGHT, 16, SDL_SWSURFACE))) {
        fprintf(stderr, "stickrules-example: cannot start SDL: %s\n", SDL_GetError());
        SDL_Quit();
        return 1;
    }
    SDL_JoystickOpen(0);
    printf("rule %s, heading %s:%lu; START or Escape ends\n", stickrules_rule_name(rule),
           stickrules_policy_name(policy), settle_ms);
    fflush(stdout);
    while (!controls.quit) {
        stickrules_points now;
        int next;
        while (SDL_PollEvent(&event))
            take_event(&controls, &event);
        now = stickrules_answer(rule, contacts_held(&controls));
        if (now != lit)
            print_lit(now);
        lit = now;
        /* Every frame, so that a settle ends when it should. */
        next = stickrules_heading_update(&heading, lit, SDL_GetTicks());
        if (next != headed)
            print_heading(next, &sprite);
        headed = next;
        step(headed, &sprite);
        draw(screen, &sprite);
        SDL_Delay(FRAME_MS);
    }
    printf("sprite at %d, %d\n", pixels(sprite.x), pixels(sprite.y));
    SDL_Quit();
    return 0;
}
