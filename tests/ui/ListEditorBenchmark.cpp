// How long the list editor takes to open on a list of 100,000 entries (the
// model's copy, the first sort, showing the window) and to sort it again.
#include <benchmark/benchmark.h>

#include <QApplication>

#include "model/ListDate.h"
#include "model/ListStore.h"
#include "ui/ColourListView.h"
#include "ui/ListEditor.h"

namespace {

constexpr int kEntries = 100000;

// Builds the 100,000-entry friend list once per process in a function-local static and hands the
// same store to every benchmark; isLoading is set while filling and cleared afterwards. Each new
// entry's fields are set through front(), with domains cycling over 977 values, counts over 50,
// months 1 to 12 and days 1 to 28; for example, i = 1000 gives domain23 and count 0.
sorvane::model::ListStore& BigStore() {
  static sorvane::model::ListStore store;
  if (store.friendList.empty()) {
    store.isLoading = true;
    for (int i = 0; i < kEntries; ++i) {
      store.AddEntry(store.friendList, "person" + std::to_string(i) + "@domain" + std::to_string(i % 977) + ".example");
      store.friendList.front().name = "Person " + std::to_string(i);
      store.friendList.front().count = i % 50;
      store.friendList.front().added = sorvane::model::MakeDateTime({2026, 1 + i % 12, 1 + i % 28});
    }
    store.isLoading = false;
  }
  return store;
}

void OpenListEditor(benchmark::State& state) {
  sorvane::model::ListStore& store = BigStore();
  // Each iteration builds, shows and drains events for a fresh editor, so the model copy and the
  // first sort are timed every time; DoNotOptimize keeps the row count from being dropped.
  for (auto _ : state) {
    sorvane::ui::ListEditor editor(store, sorvane::app::EditedList::Friends);
    editor.show();
    QApplication::processEvents();
    benchmark::DoNotOptimize(editor.view()->model()->rowCount());
  }
}
BENCHMARK(OpenListEditor)->Unit(benchmark::kMillisecond)->Iterations(3);

void SortByAddress(benchmark::State& state) {
  sorvane::ui::ListEditor editor(BigStore(), sorvane::app::EditedList::Friends);
  editor.show();
  // The editor is built outside the timed loop; switching direction each time makes every sort
  // reorder the rows.
  bool descending = false;
  for (auto _ : state) {
    editor.view()->SortBy(sorvane::app::AddressListModel::Address, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
    descending = !descending;
    QApplication::processEvents();
  }
}
BENCHMARK(SortByAddress)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  // The offscreen platform is set before QApplication exists, so no display is needed.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
