// The program's start: work that can wait a moment (the first requests, a backend that is slow to
// load) waits until the window is on screen, so that it does not stand between the start and the
// first frame.
//
//   kit::startUp::hold();                        // the entry, before the window is built
//   kit::startUp::release();                     // once the window has been shown
//   co_await kit::startUp::done();               // in the work that can wait
//   kit::startUp::afterward(this, [this] { ... });
//
// Nothing is held unless hold() was called: a program (or a test) that never calls it never waits.
#pragma once

#include <QCoroTask>
#include <QObject>
#include <functional>

namespace kit::startUp {

void hold();
// Runs what waited, in the order it came; later work runs at once.
void release();
bool held();

// Runs fn once nothing is held (at once when nothing is), unless context is gone by then.
void afterward(const QObject* context, std::function<void()> fn);
// Resumes once nothing is held; check your guards after it as after any await.
QCoro::Task<> done();

}  // namespace kit::startUp
