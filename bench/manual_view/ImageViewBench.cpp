// The image view's costs a user waits for, on a 300-DPI A4 colour page in a
// 1200 x 1000 view (offscreen): a wheel notch with the repaint it causes
// (the picture rescaled), a pan step with its repaint (no rescale), and a new
// picture fitted and composed.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMouseEvent>
#include <QWheelEvent>
#include <random>
#include <vector>

#include "bench/common/QtBenchmarkMain.h"
#include "manual/ImagePannel.h"

namespace velodoc::manual {
namespace {

constexpr int kWidth = 2480;  // A4 at 300 DPI
constexpr int kHeight = 3508;
constexpr int kStride = kWidth * 3;  // a multiple of 4 already

// A page with some texture: a paper tone, gradients and noise.
const std::vector<uint8_t>& Page() {
  static const std::vector<uint8_t> page = [] {
    std::vector<uint8_t> px(static_cast<size_t>(kStride) * kHeight);
    std::mt19937 random(7);
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        uint8_t* p = px.data() + static_cast<size_t>(y) * kStride + static_cast<size_t>(x) * 3;
        const int noise = static_cast<int>(random() % 24);
        p[0] = static_cast<uint8_t>(180 + noise + (x % 40 < 3 ? -120 : 0));
        p[1] = static_cast<uint8_t>(200 + noise - y / 200);
        p[2] = static_cast<uint8_t>(210 + noise / 2);
      }
    }
    return px;
  }();
  return page;
}

void SendWheel(CImagePannel& view, int delta) {
  const QPointF at(600, 500);
  QWheelEvent e(at, at, QPoint(), QPoint(0, delta), Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase,
                false);
  QApplication::sendEvent(&view, &e);
}

void SendMouse(CImagePannel& view, QEvent::Type type, QPointF at) {
  const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
  const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent e(type, at, at, button, buttons, Qt::NoModifier);
  QApplication::sendEvent(&view, &e);
}

// One view with the page at zoom tenths / 10.
void ShowPage(CImagePannel& view, int tenths) {
  view.resize(1200, 1000);
  view.SetImage(Page().data(), kWidth, kHeight);
  view.SetZoom(static_cast<float>(tenths) / 10.0f);
  view.CenterImage();
  view.Compose();
}

// Alternates one notch up and one down from the zoom the argument gives.
void BM_WheelStep(benchmark::State& state) {
  CImagePannel view;
  ShowPage(view, static_cast<int>(state.range(0)));
  int delta = 120;
  for (auto _ : state) {
    SendWheel(view, delta);
    view.Compose();
    delta = -delta;
  }
}
BENCHMARK(BM_WheelStep)->Arg(2)->Arg(5)->Arg(9)->Unit(benchmark::kMillisecond);

// A drag moving 3 pixels back and forth, each move composed.
void BM_Pan(benchmark::State& state) {
  CImagePannel view;
  ShowPage(view, static_cast<int>(state.range(0)));
  SendMouse(view, QEvent::MouseButtonPress, QPointF(600, 500));
  double x = 600;
  for (auto _ : state) {
    x = x == 600 ? 603 : 600;
    SendMouse(view, QEvent::MouseMove, QPointF(x, 500));
    view.Compose();
  }
  SendMouse(view, QEvent::MouseButtonRelease, QPointF(x, 500));
}
BENCHMARK(BM_Pan)->Arg(2)->Arg(10)->Unit(benchmark::kMillisecond);

// A new picture: copied, fitted, scaled and composed.
void BM_SetImageFitted(benchmark::State& state) {
  CImagePannel view;
  view.resize(1200, 1000);
  for (auto _ : state) {
    view.SetImage(Page().data(), kWidth, kHeight);
    view.FitToWindow();
    view.Compose();
  }
}
BENCHMARK(BM_SetImageFitted)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velodoc::manual

int main(int argc, char** argv) {
  return velodoc::bench::RunQtBenchmarks(argc, argv);
}
