/*
 * Implements a GInputStream that gives a counted number of bytes from a base stream and then an
 * optional block from memory. Reads draw on the base until the count is used up, and only then on
 * the tail. The base must already stand at the first wanted byte, as nothing here seeks.
 */
#include "shell/piece_stream.hpp"

#include <algorithm>
#include <cstring>

#include "app/handed_files.hpp"

namespace sheetcleave::shell {
namespace {

// The parent must stay the first member, since GObject treats a pointer to this struct as a
// pointer to its parent.
struct PieceStream {
    GInputStream parent;
    GInputStream* base;
    guint64 remaining;
    GBytes* tail;
    gsize tailRead;
};
struct PieceStreamClass {
    GInputStreamClass parent;
};

// Defines the type function and the parent class pointer, and expects piece_stream_init and
// piece_stream_class_init under exactly these names.
G_DEFINE_TYPE(PieceStream, piece_stream, G_TYPE_INPUT_STREAM)

PieceStream* piece(gpointer stream) { return G_TYPE_CHECK_INSTANCE_CAST(stream, piece_stream_get_type(), PieceStream); }

gssize pieceRead(GInputStream* stream, void* buffer, gsize count, GCancellable* cancellable, GError** error) {
    PieceStream* self = piece(stream);
    if (self->remaining > 0) {
        // Keeps the read inside the range: with 10 bytes remaining and a buffer of 4096, 10 are
        // asked for.
        const gsize asked = static_cast<gsize>(std::min<guint64>(count, self->remaining));
        const gssize read = g_input_stream_read(self->base, buffer, asked, cancellable, error);
        if (read < 0) return -1;
        // GInputStream answers a read of zero bytes itself, so 0 here means that the base has
        // ended early.
        if (read == 0) {
            g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_FAILED, kFileChangedMessage);
            return -1;
        }
        self->remaining -= static_cast<guint64>(read);
        return read;
    }
    if (!self->tail) return 0;
    gsize size = 0;
    const auto* bytes = static_cast<const char*>(g_bytes_get_data(self->tail, &size));
    // With 3 of 5 tail bytes given, at most 2 are left. After them this is 0, which tells the
    // reader that the stream has ended.
    const gsize given = std::min(count, size - self->tailRead);
    if (given > 0) std::memcpy(buffer, bytes + self->tailRead, given);
    self->tailRead += given;
    return static_cast<gssize>(given);
}

gboolean pieceClose(GInputStream* stream, GCancellable* cancellable, GError** error) {
    // Closes the base too, even when others still hold references to it.
    return g_input_stream_close(piece(stream)->base, cancellable, error);
}

void pieceFinalize(GObject* object) {
    PieceStream* self = piece(object);
    g_clear_object(&self->base);
    g_clear_pointer(&self->tail, g_bytes_unref);
    G_OBJECT_CLASS(piece_stream_parent_class)->finalize(object);
}

void piece_stream_class_init(PieceStreamClass* type) {
    G_OBJECT_CLASS(type)->finalize = pieceFinalize;
    G_INPUT_STREAM_CLASS(type)->read_fn = pieceRead;
    G_INPUT_STREAM_CLASS(type)->close_fn = pieceClose;
}

// Nothing to set: GObject zeroes the instance, and pieceStreamNew fills the fields before anyone
// can read.
void piece_stream_init(PieceStream*) {}

}  // namespace

GInputStream* pieceStreamNew(GInputStream* base, guint64 length, GBytes* tail) {
    PieceStream* self = piece(g_object_new(piece_stream_get_type(), nullptr));
    self->base = G_INPUT_STREAM(g_object_ref(base));
    self->remaining = length;
    self->tail = tail ? g_bytes_ref(tail) : nullptr;
    self->tailRead = 0;
    return G_INPUT_STREAM(self);
}

}  // namespace sheetcleave::shell
