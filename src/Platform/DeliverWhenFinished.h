#pragma once

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>

#include <type_traits>
#include <utility>

// Hands a future's result to `done` on the context's thread, through its event loop: never inside
// this call, even when the work has already ended, and never once the context is gone (the
// watcher that waits for the work belongs to the context). Call it on the context's thread.
//
// A continuation tied to a context (QFuture::then(context, …)) would do the same, but Qt 6.4 can
// crash starting such a continuation when the work ends on its pool thread while the
// continuation is being attached.
template <typename T, typename Done>
void deliverWhenFinished(QFuture<T> future, QObject* context, Done&& done) {
    auto* watcher = new QFutureWatcher<T>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher,
                     [watcher, done = std::forward<Done>(done)]() mutable {
                         watcher->deleteLater();
                         if constexpr (std::is_void_v<T>) {
                             done();
                         } else {
                             done(watcher->future().result());
                         }
                     });
    watcher->setFuture(std::move(future));
}
