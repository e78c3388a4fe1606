// What a frame costs, with the real pictures on SDL's dummy video driver,
// against the copying it cannot do without. Prints each benchmark's fastest
// repetition with how much slower its median and slowest were, the ratios of
// an all-lit frame to its baselines, and whether the targets are met. Fails
// only when something could not be measured.
//
//   frame_bench [benchmark flags]

#include "display/display.h"
#include "headless/dummy_screen.h"
#include "input/input.h"
#include "rules/stickrules.h"
#include "schemes/schemes.h"

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

const double COMPUTE_PANELS_TARGET_NS = 50;
// compute_panels, slowest of the four inputs, when its own code held the
// rules: 12.8 to 13.2 ns here (docs/bench.md).
const double COMPUTE_PANELS_BEFORE_NS = 13;
const double DRAW_OVERHEAD_TARGET = 1.10;
const int PENDING_EVENTS = 16;

SDL_Surface* screen;
// The baselines' sources, made once: made anew for each repetition, they
// would lie at other addresses each time, and the copies' speed with them.
SDL_Surface* unkeyed_background;
std::vector<char> screen_bytes;

void start_video()
{
    if (!(screen = open_dummy_screen()) || chdir(SOURCE_DIR) != 0 || !load_images(screen) ||
        !(unkeyed_background = SDL_ConvertSurface(background, screen->format, 0))) {
        std::fprintf(stderr, "frame_bench: cannot set up: %s\n", SDL_GetError());
        std::exit(1);
    }
    SDL_SetColorKey(unkeyed_background, 0, 0);
    screen_bytes.assign(size_t(screen->pitch) * screen->h, 1);
    clear_stick_state();
    clear_lit_table();
    fill_cell_layout();
}

void light(bool lit)
{
    for (int row = 0; row < LIT_ROWS; ++row)
        for (int panel = 0; panel < PANEL_COUNT; ++panel)
            lit_table[row][panel] = lit && (panel == PANEL_SIXTEEN_WAY || row >= 8);
}

// Held buttons, as bit masks in StickButton order.
const struct {
    const char* name;
    unsigned held;
} COMBINATIONS[] = {
    {"nothing", 0x00},
    {"up+up_left", 0x03},
    {"up_left+left+down_left", 0x0e},
    {"all_eight", 0xff},
};

void BM_compute_panels(benchmark::State& state)
{
    const unsigned held = COMBINATIONS[state.range(0)].held;
    for (int b = 0; b < DIRECTION_COUNT; ++b)
        stick_state.*BUTTON_FIELDS[b] = (held >> b) & 1;
    state.SetLabel(COMBINATIONS[state.range(0)].name);
    for (auto _ : state) {
        compute_panels();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_compute_panels)->DenseRange(0, 3);

// The rules' library alone, as a game asks it: one rule (the sixteen-way,
// which does the most), and all six.
void BM_stickrules_answer(benchmark::State& state)
{
    stickrules_contacts held = COMBINATIONS[state.range(0)].held;
    state.SetLabel(COMBINATIONS[state.range(0)].name);
    for (auto _ : state) {
        benchmark::DoNotOptimize(held);
        stickrules_points points = stickrules_answer(STICKRULES_SIXTEEN_WAY, held);
        benchmark::DoNotOptimize(points);
    }
}
BENCHMARK(BM_stickrules_answer)->DenseRange(0, 3);

void BM_stickrules_answer_all(benchmark::State& state)
{
    stickrules_contacts held = COMBINATIONS[state.range(0)].held;
    stickrules_points answers[STICKRULES_RULE_COUNT];
    state.SetLabel(COMBINATIONS[state.range(0)].name);
    for (auto _ : state) {
        benchmark::DoNotOptimize(held);
        stickrules_answer_all(held, answers);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_stickrules_answer_all)->DenseRange(0, 3);

// A frame's heading, under `last` settled 17 ms, 16 ms after the frame
// before: with the same answer (/0), as most frames have, and with a new one
// every frame (/1), the most it costs.
void BM_stickrules_heading(benchmark::State& state)
{
    const stickrules_points answers[2] = {1u << STICKRULES_N,
                                          (1u << STICKRULES_N) | (1u << STICKRULES_W)};
    stickrules_heading heading;
    unsigned long ms = 0;
    int frame = 0;
    stickrules_heading_start(&heading, STICKRULES_LAST, 17);
    for (auto _ : state) {
        ms += 16;
        frame += static_cast<int>(state.range(0));
        int way = stickrules_heading_update(&heading, answers[frame & 1], ms);
        benchmark::DoNotOptimize(way);
    }
}
BENCHMARK(BM_stickrules_heading)->DenseRange(0, 1);

void BM_poll_input_empty(benchmark::State& state)
{
    for (auto _ : state)
        poll_input();
}
BENCHMARK(BM_poll_input_empty);

void BM_poll_input_16_events(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < PENDING_EVENTS; ++i) {
            SDL_Event event = {};
            event.jbutton.type = i % 2 ? SDL_JOYBUTTONUP : SDL_JOYBUTTONDOWN;
            event.jbutton.button = static_cast<Uint8>(i / 2);
            SDL_PushEvent(&event);
        }
        state.ResumeTiming();
        poll_input();
    }
}
BENCHMARK(BM_poll_input_16_events);

void BM_draw_nothing_lit(benchmark::State& state)
{
    light(false);
    for (auto _ : state)
        draw_frame(screen);
}
BENCHMARK(BM_draw_nothing_lit);

void BM_draw_all_lit(benchmark::State& state)
{
    light(true);
    for (auto _ : state)
        draw_frame(screen);
}
BENCHMARK(BM_draw_all_lit);

struct Blit {
    SDL_Surface* source;
    SDL_Rect* source_rect;
    SDL_Rect destination;
};

// The blits of an all-lit frame, in its order, from a prepared list.
void BM_direct_57_blits(benchmark::State& state)
{
    std::vector<Blit> blits;
    for (int row = LIT_ROWS - 1; row >= 0; --row)
        blits.push_back({marker, &cell_layout.small_marker_src, cell_layout.cell_pos[row][0]});
    for (int panel = 1; panel < PANEL_COUNT; ++panel)
        for (int row = LIT_ROWS - 1; row >= 8; --row)
            blits.push_back({marker, nullptr, cell_layout.cell_pos[row][panel]});
    for (auto _ : state) {
        SDL_BlitSurface(background, nullptr, screen, nullptr);
        for (Blit& blit : blits)
            SDL_BlitSurface(blit.source, blit.source_rect, screen, &blit.destination);
    }
}
BENCHMARK(BM_direct_57_blits);

void BM_unkeyed_full_screen_blit(benchmark::State& state)
{
    for (auto _ : state)
        SDL_BlitSurface(unkeyed_background, nullptr, screen, nullptr);
}
BENCHMARK(BM_unkeyed_full_screen_blit);

void BM_memcpy_screen(benchmark::State& state)
{
    for (auto _ : state) {
        std::memcpy(screen->pixels, screen_bytes.data(), screen_bytes.size());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_memcpy_screen);

// Every repetition's time for one iteration, in nanoseconds, by benchmark.
class RepetitionReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred && run.iterations > 0)
                times[run.run_name.str()].push_back(run.real_accumulated_time * 1e9 /
                                                    double(run.iterations));
    }
    std::map<std::string, std::vector<double>> times;
};

// The fastest of a benchmark's repetitions, which a busy machine delays
// least, and how much slower its median and slowest were.
struct Spread {
    double fastest, median, slowest;
    size_t repetitions;
};

Spread spread_of(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return {times.front(), times[times.size() / 2], times.back(), times.size()};
}

// What each line of the report shows, by benchmark name.
const struct {
    const char* name;
    const char* shown;
} MEASURES[] = {
    {"BM_compute_panels/0", "compute_panels, nothing held"},
    {"BM_compute_panels/1", "compute_panels, up+up_left"},
    {"BM_compute_panels/2", "compute_panels, up_left+left+down_left"},
    {"BM_compute_panels/3", "compute_panels, all eight"},
    {"BM_stickrules_answer/0", "stickrules_answer 16-WAY, nothing held"},
    {"BM_stickrules_answer/1", "stickrules_answer 16-WAY, up+up_left"},
    {"BM_stickrules_answer/2", "stickrules_answer 16-WAY, up_left+left+down_left"},
    {"BM_stickrules_answer/3", "stickrules_answer 16-WAY, all eight"},
    {"BM_stickrules_answer_all/0", "stickrules_answer_all, nothing held"},
    {"BM_stickrules_answer_all/1", "stickrules_answer_all, up+up_left"},
    {"BM_stickrules_answer_all/2", "stickrules_answer_all, up_left+left+down_left"},
    {"BM_stickrules_answer_all/3", "stickrules_answer_all, all eight"},
    {"BM_stickrules_heading/0", "stickrules_heading_update, same answer"},
    {"BM_stickrules_heading/1", "stickrules_heading_update, new answer"},
    {"BM_poll_input_empty", "poll_input, no event"},
    {"BM_poll_input_16_events", "poll_input, 16 events"},
    {"BM_draw_nothing_lit", "draw_frame, nothing lit"},
    {"BM_draw_all_lit", "draw_frame, all lit"},
    {"BM_direct_57_blits", "the 57 blits, issued directly"},
    {"BM_unkeyed_full_screen_blit", "one unkeyed full-screen blit"},
    {"BM_memcpy_screen", "memcpy of the screen"},
};

// The ratios of an all-lit frame to its baselines.
const struct {
    const char* baseline;
    const char* shown;
    double target; // 0: none
} RATIOS[] = {
    {"BM_direct_57_blits", "all-lit frame / the 57 blits issued directly", DRAW_OVERHEAD_TARGET},
    {"BM_unkeyed_full_screen_blit", "all-lit frame / one unkeyed full-screen blit", 0},
    {"BM_memcpy_screen", "all-lit frame / memcpy of the screen", 0},
};

// The library's answers, by benchmark name.
const struct {
    const char* name;
    const char* shown;
} LIBRARY_MEASURES[] = {
    {"BM_stickrules_answer", "stickrules_answer, one rule"},
    {"BM_stickrules_answer_all", "stickrules_answer_all, six rules"},
};

// The slowest of a benchmark's four inputs, each at its fastest repetition.
double slowest_of(std::map<std::string, Spread>& spread, const std::string& benchmark)
{
    double slowest = 0;
    for (int i = 0; i < 4; ++i)
        slowest = std::max(slowest, spread[benchmark + "/" + std::to_string(i)].fastest);
    return slowest;
}

// Prints the measures and ratios; false when a benchmark gave no time.
bool report(const std::map<std::string, std::vector<double>>& times)
{
    std::map<std::string, Spread> spread;
    for (const auto& measure : MEASURES) {
        const auto found = times.find(measure.name);
        if (found == times.end() || found->second.empty()) {
            std::fprintf(stderr, "frame_bench: no time measured for %s\n", measure.name);
            return false;
        }
        spread[measure.name] = spread_of(found->second);
    }
    std::printf("\n%-40s %12s %8s %8s\n", "fastest repetition, in ns", "", "median", "slowest");
    for (const auto& measure : MEASURES) {
        const Spread& s = spread[measure.name];
        std::printf("%-40s %12.1f %+7.0f%% %+7.0f%%\n", measure.shown, s.fastest,
                    (s.median / s.fastest - 1) * 100, (s.slowest / s.fastest - 1) * 100);
    }
    std::printf("(%zu repetitions of each, interleaved in random order; the ratios are of "
                "the fastest, with those of the medians beside them)\n\n",
                spread["BM_draw_all_lit"].repetitions);
    const Spread& all_lit = spread["BM_draw_all_lit"];
    for (const auto& ratio : RATIOS) {
        const Spread& baseline = spread[ratio.baseline];
        const double fastest = all_lit.fastest / baseline.fastest;
        std::printf("%-46s %6.2f   medians %6.2f", ratio.shown, fastest,
                    all_lit.median / baseline.median);
        if (ratio.target > 0)
            std::printf("   (target at most %.2f: %s)", ratio.target,
                        fastest <= ratio.target ? "met" : "MISSED");
        std::printf("\n");
    }
    const double slowest_panels = slowest_of(spread, "BM_compute_panels");
    std::printf("compute_panels, slowest of the four inputs: %.1f ns (target under %.0f ns: "
                "%s)\n",
                slowest_panels, COMPUTE_PANELS_TARGET_NS,
                slowest_panels < COMPUTE_PANELS_TARGET_NS ? "met" : "MISSED");
    // The library's answers are what compute_panels stores: they cost it no
    // more than it took before it asked the library, when its own rules did.
    for (const auto& measure : LIBRARY_MEASURES) {
        const double slowest = slowest_of(spread, measure.name);
        std::printf("%s, slowest of the four inputs: %.1f ns (target at most compute_panels's "
                    "%.0f ns before the library: %s)\n",
                    measure.shown, slowest, COMPUTE_PANELS_BEFORE_NS,
                    slowest <= COMPUTE_PANELS_BEFORE_NS ? "met" : "MISSED");
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    start_video();

    std::vector<char*> args(argv, argv + argc);
    // Many short repetitions in random order: a busy machine slows most of
    // them, to twice and more here, but a few of each benchmark fall in a
    // quiet moment, and the fastest hold from run to run. The shorter they
    // are, the more such moments there are to find: the unkeyed blit, which
    // SDL writes straight to memory past the caches, needs them most.
    std::string defaults[] = {"--benchmark_repetitions=801", "--benchmark_min_time=0.0005",
                              "--benchmark_enable_random_interleaving=true"};
    for (std::string& flag : defaults)
        args.insert(args.begin() + 1, flag.data());
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
    RepetitionReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const bool measured = report(reporter.times);
    SDL_FreeSurface(unkeyed_background);
    release_images();
    SDL_Quit();
    return measured ? 0 : 1;
}
