/* SPDX-License-Identifier: Zlib */
/*
 * A small SDL 1.2 game loop that moves a sprite with the stick's eight
 * contacts through one of stickrules's rules: a start to copy into a game.
 *
 *   stickrules-example [RULE]    RULE as stickscope names it ("16-WAY",
 *                                "CARDINAL FIRST", ...); 16-WAY if none
 *
 * Joystick 0's buttons 0 to 7 are the contacts, as the console reports its
 * stick, and button 8 (START) ends the game. A pad's stick (axes 0 and 1)
 * closes the contacts as stickscope's desktop does, and on a keyboard
 * Q W E A D Z X C stand for them around S, Escape for START. It prints what
 * the rule lights each time that changes, and where the sprite ended.
 */
#include "stickrules.h"

#include <SDL.h>
#include <math.h>
#include <stdio.h>
#include <string.h>

#define SCREEN_WIDTH 320
#define SCREEN_HEIGHT 240
#define SPRITE_SIZE 8
#define FRAME_MS 16
#define STEP_PIXELS 2.0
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
 * This example's own choice, not the library's: a rule may light several
 * points at once (two apart on a worn stick, two cardinals for three
 * neighbouring contacts), and here the sprite goes the way of their sum, one
 * step a frame; points that cancel out, such as N with S, leave it standing.
 * A game may as well take the first point, keep the last heading, or stop.
 */
static void step(stickrules_points lit, double* x, double* y)
{
    double dx = 0;
    double dy = 0;
    double length;
    int point;
    for (point = 0; point < STICKRULES_POINT_COUNT; ++point)
        if (lit & (1u << point)) {
            const double radians = stickrules_point_degrees(point) * 3.14159265358979 / 180;
            dx += sin(radians);
            dy -= cos(radians);
        }
    length = sqrt(dx * dx + dy * dy);
    if (length < 0.001)
        return;
    *x += STEP_PIXELS * dx / length;
    *y += STEP_PIXELS * dy / length;
    *x = *x < 0 ? 0 : *x > SCREEN_WIDTH - SPRITE_SIZE ? SCREEN_WIDTH - SPRITE_SIZE : *x;
    *y = *y < 0 ? 0 : *y > SCREEN_HEIGHT - SPRITE_SIZE ? SCREEN_HEIGHT - SPRITE_SIZE : *y;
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

static void draw(SDL_Surface* screen, double x, double y)
{
    SDL_Rect sprite;
    sprite.x = (Sint16)x;
    sprite.y = (Sint16)y;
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

static int usage(void)
{
    int rule;
    fprintf(stderr, "usage: stickrules-example [RULE], RULE one of:");
    for (rule = 0; rule < STICKRULES_RULE_COUNT; ++rule)
        fprintf(stderr, "%s \"%s\"", rule ? "," : "", stickrules_rule_name(rule));
    fprintf(stderr, "\n");
    return 2;
}

int main(int argc, char* argv[])
{
    const int rule = argc > 1 ? rule_named(argv[1]) : STICKRULES_SIXTEEN_WAY;
    struct controls controls = {0, 0, 0, 0, 0};
    stickrules_points lit = 0;
    double x = (SCREEN_WIDTH - SPRITE_SIZE) / 2;
    double y = (SCREEN_HEIGHT - SPRITE_SIZE) / 2;
    SDL_Surface* screen;
    SDL_Event event;

    if (argc > 2 || rule < 0)
        return usage();
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_JOYSTICK) != 0 ||
        !(screen = SDL_SetVideoMode(SCREEN_WIDTH, SCREEN_HEIGHT, 16, SDL_SWSURFACE))) {
        fprintf(stderr, "stickrules-example: cannot start SDL: %s\n", SDL_GetError());
        SDL_Quit();
        return 1;
    }
    SDL_JoystickOpen(0);
    printf("rule %s; START or Escape ends\n", stickrules_rule_name(rule));
    fflush(stdout);
    while (!controls.quit) {
        stickrules_points now;
        while (SDL_PollEvent(&event))
            take_event(&controls, &event);
        now = stickrules_answer(rule, contacts_held(&controls));
        if (now != lit)
            print_lit(now);
        lit = now;
        step(lit, &x, &y);
        draw(screen, x, y);
        SDL_Delay(FRAME_MS);
    }
    printf("sprite at %d, %d\n", (int)x, (int)y);
    SDL_Quit();
    return 0;
}
