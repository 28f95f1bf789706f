// One tickFast with the driver present: the flush check, one level read over the socket, the
// decay and the painting of the meters that moved (on Qt's offscreen platform, so without
// sending the frame to a display).
#include <benchmark/benchmark.h>
#include <QApplication>

#include "panel_harness.h"

namespace {

void BM_TickFast(benchmark::State& state) {
    tavrin::PanelHarness h({"--demo"});
    for (int channel = 1; channel <= 16; ++channel) {
        h.ctl({"signal", std::to_string(channel), "demo"});
    }
    h.launch();
    for (auto _ : state) {
        h.app->tickFast();
    }
}
BENCHMARK(BM_TickFast)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
