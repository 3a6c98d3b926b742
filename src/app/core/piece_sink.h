#pragma once

#include <QByteArray>

// Takes the pieces of a 2xx answer as they arrive, in order, so that a copy can be stored while the
// answer comes. drop() means that what came is not the whole answer (a redirect, a failure, a body
// read only after its end): none of it may be kept, and no piece follows. complete() means that the
// whole body came and no piece follows; it may still be dropped, when the body is no answer. The
// pieces are the answer's text as the service wrote it (a packed answer comes unpacked), and every
// call comes on the UI thread.
class PieceSink {
public:
    virtual ~PieceSink() = default;
    virtual void piece(const QByteArray& bytes) = 0;
    virtual void drop() = 0;
    virtual void complete() {}
};
