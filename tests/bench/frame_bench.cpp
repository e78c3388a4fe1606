// What a frame costs, with the real pictures on SDL's dummy video driver,
// against the copying it cannot do without. Prints each median and the
// ratios of an all-lit frame to its baselines, and fails when a target is
// missed.
//
//   frame_bench [benchmark flags]

#include "display/display.h"
#include "input/input.h"
#include "schemes/schemes.h"
#include "tests/dummy_screen.h"

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// Times the rule step, input polling and frame drawing with Google Benchmark, then turns the
// medians into a pass or fail exit status. main sets up the dummy screen, pictures and cell layout
// before any benchmark runs, and the benchmarks share that state through globals. Because
// repetitions are interleaved at random, a benchmark that depends on lit cells or held buttons
// sets them itself before its timed loop. MedianReporter collects the medians by name, and report
// looks up the same names to compare them with the two targets.
const double COMPUTE_PANELS_TARGET_NS = 50;
const double DRAW_OVERHEAD_TARGET = 1.10;
const int PENDING_EVENTS = 16;

SDL_Surface* screen;

void start_video()
{
    // The conditions stop at the first failure: the screen must exist before load_images receives
    // it, and the working directory changes before the pictures are loaded.
    if (!(screen = open_dummy_screen()) || chdir(SOURCE_DIR) != 0 || !load_images(screen)) {
        std::fprintf(stderr, "frame_bench: cannot set up: %s\n", SDL_GetError());
        std::exit(1);
    }
    clear_stick_state();
    clear_lit_table();
    fill_cell_layout();
}

// Writes every entry, so nothing remains from an earlier benchmark. Lit means all 16 rows of panel
// 0 and rows 8 to 15 of the five others, 16 + 40 = 56 cells.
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
    // Bit b sets the b-th button field: 0x0e is binary 1110, so up_left, left and down_left are
    // held and the other directions released.
    for (int b = 0; b < DIRECTION_COUNT; ++b)
        stick_state.*BUTTON_FIELDS[b] = (held >> b) & 1;
    state.SetLabel(COMBINATIONS[state.range(0)].name);
    for (auto _ : state) {
        compute_panels();
        // Makes the compiler assume that memory is read here, so it cannot drop the results of
        // repeated calls.
        benchmark::ClobberMemory();
    }
}
// Both ends are included, giving BM_compute_panels/0 to /3, one per entry of COMBINATIONS. report
// loops over the same four names, so the three must change together.
BENCHMARK(BM_compute_panels)->DenseRange(0, 3);

void BM_poll_input_empty(benchmark::State& state)
{
    for (auto _ : state)
        poll_input();
}
BENCHMARK(BM_poll_input_empty);

void BM_poll_input_16_events(benchmark::State& state)
{
    for (auto _ : state) {
        // Filling the queue is kept out of the measured time.
        state.PauseTiming();
        for (int i = 0; i < PENDING_EVENTS; ++i) {
            SDL_Event event = {};
            // Even i presses and odd i releases button i / 2: 0 and 1 are button 0 down and up, 14
            // and 15 are button 7 down and up.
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

// A null source_rect means the whole source. The destination is a copy because SDL_BlitSurface
// writes the clipped rectangle back into it, and cell_layout must stay as it is.
struct Blit {
    SDL_Surface* source;
    SDL_Rect* source_rect;
    SDL_Rect destination;
};

// The blits of an all-lit frame, in its order, from a prepared list.
void BM_direct_57_blits(benchmark::State& state)
{
    std::vector<Blit> blits;
    // 16 small markers here and 5 x 8 = 40 whole ones below, with the background, make the 57
    // blits. Overlapping markers make the order matter.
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
    SDL_Surface* plain = SDL_ConvertSurface(background, screen->format, 0);
    // The converted copy takes over the colour key, so it is cleared here to get a plain copy
    // loop. The shared background keeps its own key for the other benchmarks.
    SDL_SetColorKey(plain, 0, 0);
    for (auto _ : state)
        SDL_BlitSurface(plain, nullptr, screen, nullptr);
    SDL_FreeSurface(plain);
}
BENCHMARK(BM_unkeyed_full_screen_blit);

void BM_memcpy_screen(benchmark::State& state)
{
    // The pitch counts bytes per row including any padding; a pitch of 640 with 240 rows gives
    // 153,600 bytes.
    const size_t bytes = size_t(screen->pitch) * screen->h;
    std::vector<char> source(bytes, 1);
    for (auto _ : state) {
        std::memcpy(screen->pixels, source.data(), bytes);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_memcpy_screen);

// Keeps the median of every benchmark, by name, in nanoseconds.
class MedianReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        // Only the median aggregate is kept, which exists only when a benchmark is repeated.
        // run_name leaves out the aggregate's suffix, so the key is the plain name. The multiplier
        // is units per second: 2.5 us becomes 2.5 * 1e9 / 1e6 = 2500 ns.
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                medians[run.run_name.str()] = run.GetAdjustedRealTime() * 1e9 /
                                              benchmark::GetTimeUnitMultiplier(run.time_unit);
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> medians;
};

// The names must match the registered benchmarks, since at() throws std::out_of_range for one that
// has no median.
bool report(const std::map<std::string, double>& median)
{
    const double all_lit = median.at("BM_draw_all_lit");
    double slowest_rules = 0;
    for (int i = 0; i < 4; ++i)
        slowest_rules =
            std::max(slowest_rules, median.at("BM_compute_panels/" + std::to_string(i)));
    const double to_direct = all_lit / median.at("BM_direct_57_blits");
    std::printf("\nmedians: compute_panels at most %.1f ns; draw_frame all lit %.0f ns, "
                "nothing lit %.0f ns\n",
                slowest_rules, all_lit, median.at("BM_draw_nothing_lit"));
    std::printf("all-lit frame / direct 57 blits:      %.3f (target at most %.2f)\n", to_direct,
                DRAW_OVERHEAD_TARGET);
    std::printf("all-lit frame / unkeyed screen blit:  %.2f\n",
                all_lit / median.at("BM_unkeyed_full_screen_blit"));
    std::printf("all-lit frame / memcpy of the screen: %.2f\n",
                all_lit / median.at("BM_memcpy_screen"));
    const bool rules_met = slowest_rules < COMPUTE_PANELS_TARGET_NS;
    // This limit is inclusive, the one above is not: 218 us against 200 us of direct blits is 1.09
    // and passes.
    const bool draw_met = to_direct <= DRAW_OVERHEAD_TARGET;
    std::printf("compute_panels under %.0f ns: %s\n", COMPUTE_PANELS_TARGET_NS,
                rules_met ? "met" : "MISSED");
    std::printf("draw within %.0f %% of the direct blits: %s\n", (DRAW_OVERHEAD_TARGET - 1) * 100,
                draw_met ? "met" : "MISSED");
    return rules_met && draw_met;
}

} // namespace

int main(int argc, char** argv)
{
    start_video();

    std::vector<char*> args(argv, argv + argc);
    // Short repetitions in random order, so that a slow spell of a shared
    // machine falls on all benchmarks alike rather than on one of them.
    std::string defaults[] = {"--benchmark_repetitions=31", "--benchmark_min_time=0.02",
                              "--benchmark_enable_random_interleaving=true",
                              "--benchmark_report_aggregates_only=true"};
    // Inserting just after the program name puts the defaults before the caller's flags, which are
    // parsed later and so win. args holds pointers into these strings, so they must outlive it.
    for (std::string& flag : defaults)
        args.insert(args.begin() + 1, flag.data());
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const bool met = report(reporter.medians);
    release_images();
    SDL_Quit();
    return met ? 0 : 1;
}
