/*
 * Computes a rectangle for each requested overlay kind on the canvas. Requests that ignore their
 * position are centred at once; the rest are grouped by anchor, sorted by kind and stacked with
 * half-margin gaps. The result is keyed by kind, so when a kind is requested twice the frame
 * written later replaces the earlier one.
 */
#include "Overlay/OverlayStackLayout.h"

#include <algorithm>

namespace OverlayStackLayout {

std::map<OverlayKind, QRectF> resolve(const std::vector<OverlayPlacementRequest>& requests,
                                      QSizeF canvas) {
    const double width = canvas.width();
    const double height = canvas.height();
    std::map<OverlayKind, QRectF> frames;
    std::map<OverlayPosition, std::vector<const OverlayPlacementRequest*>> anchors;

    for (const OverlayPlacementRequest& request : requests) {
        if (request.ignoresPosition) {
            const QSizeF size = request.contentSize;
            frames[request.kind] =
                QRectF((width - size.width()) * 0.5, (height - size.height()) * 0.5, size.width(),
                       size.height());
        } else {
            // The stacks hold pointers into requests, which is not modified while they are in use.
            anchors[request.position].push_back(&request);
        }
    }

    for (auto& [position, stack] : anchors) {
        std::stable_sort(stack.begin(), stack.end(), [](const auto* a, const auto* b) {
            return static_cast<int>(a->kind) < static_cast<int>(b->kind);
        });
        // offset(i) = offset(i-1) + height(i-1) + margin(i)/2: the gap before an
        // overlay is half of its own margin.
        std::vector<double> offsets(stack.size(), 0.0);
        // Heights of 20 and 30 with margins of 10 give offsets of 0 and 0 + 20 + 5 = 25.
        for (size_t i = 1; i < stack.size(); ++i) {
            offsets[i] =
                offsets[i - 1] + stack[i - 1]->contentSize.height() + 0.5 * stack[i]->marginPoints;
        }
        double blockTop = 0;
        if (OverlayPositions::vertical(position) == OverlayPositions::Vertical::centre) {
            double blockHeight = 0;
            for (size_t i = 0; i < stack.size(); ++i) {
                blockHeight += stack[i]->contentSize.height();
                if (i >= 1) {
                    blockHeight += 0.5 * stack[i]->marginPoints;
                }
            }
            // Continuing those numbers, the block is 20 + 5 + 30 = 55 high; on a canvas 100 high
            // it starts at 22.5, and the second overlay at 47.5.
            blockTop = (height - blockHeight) * 0.5;
        }
        for (size_t i = 0; i < stack.size(); ++i) {
            const OverlayPlacementRequest& request = *stack[i];
            const double w = request.contentSize.width();
            const double h = request.contentSize.height();
            const double margin = request.marginPoints;
            double x = 0;
            switch (OverlayPositions::horizontal(position)) {
            case OverlayPositions::Horizontal::leading:
                x = margin;
                break;
            case OverlayPositions::Horizontal::middle:
                x = (width - w) * 0.5;
                break;
            case OverlayPositions::Horizontal::trailing:
                x = width - margin - w;
                break;
            }
            double y = 0;
            switch (OverlayPositions::vertical(position)) {
            case OverlayPositions::Vertical::top:
                y = margin + offsets[i];
                break;
            case OverlayPositions::Vertical::bottom:
                // A bottom stack grows upwards, so the first kind lies nearest the edge: in the
                // same example the tops are 100 - 10 - 20 = 70 and 100 - 10 - 30 - 25 = 35.
                y = height - margin - h - offsets[i];
                break;
            case OverlayPositions::Vertical::centre:
                y = blockTop + offsets[i];
                break;
            }
            frames[request.kind] = QRectF(x, y, w, h);
        }
    }
    return frames;
}

std::map<OverlayKind, QRectF> resolve(const std::vector<OverlayPlacementRequest>& requests,
                                      QSizeF canvas, OverlayRenderPass pass) {
    // All requests are resolved before filtering, so an overlay still leaves room for one that
    // shares its anchor but is drawn in the other pass.
    std::map<OverlayKind, QRectF> frames = resolve(requests, canvas);
    std::erase_if(frames, [pass](const auto& entry) {
        return !OverlayRenderPasses::draws(pass, entry.first);
    });
    return frames;
}

} // namespace OverlayStackLayout
