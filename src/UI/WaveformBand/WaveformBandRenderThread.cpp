#include "UI/WaveformBand/WaveformBandRenderThread.h"

#include "Platform/HostClock.h"
#include "UI/WaveformBand/WaveformTileSlot.h"

#include <QExposeEvent>
#include <QGuiApplication>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLShaderProgram>
#include <QPlatformSurfaceEvent>
#include <QSurfaceFormat>
#include <QThread>
#include <QWindow>
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>

namespace {

// Desktop OpenGL's name for the byte order of QImage's 32-bit formats on a little-endian machine.
constexpr GLenum kBGRA = 0x80E1;

constexpr const char* kVertexShader = R"(
attribute vec2 position;
attribute vec2 texturePosition;
uniform vec2 viewportSize;
varying vec2 sampled;
void main() {
    sampled = texturePosition;
    gl_Position = vec4(position.x * 2.0 / viewportSize.x - 1.0,
                       1.0 - position.y * 2.0 / viewportSize.y, 0.0, 1.0);
}
)";

// A bitmap as it is: what a software rasterizer turns into a copy of rows of texels, or a blend
// of them, on its fastest path. The bitmaps carry their colour (the tiles' opacity, the veil
// over the picture beneath) from their upload on.
constexpr const char* kCopyShader = R"(
uniform sampler2D bitmap;
varying vec2 sampled;
void main() {
    gl_FragColor = texture2D(bitmap, sampled);
}
)";

// A solid colour: a white texel times the colour.
constexpr const char* kTintShader = R"(
uniform sampler2D bitmap;
uniform vec4 color;
varying vec2 sampled;
void main() {
    gl_FragColor = texture2D(bitmap, sampled) * color;
}
)";

constexpr GLuint kPositionAttribute = 0;
constexpr GLuint kTexturePositionAttribute = 1;

// Colours are premultiplied. The bitmap times a colour, channel by channel, rounded as a
// framebuffer rounds: a bitmap faded to opacity o is the bitmap times o, an opaque bitmap
// darkened by a black veil of alpha a is the bitmap times 1 - a in red, green and blue.
QImage tinted(const QImage& pixels, const std::array<float, 4>& color) {
    // QImage's 32-bit pixels are B, G, R, A in memory on a little-endian machine.
    const std::array<float, 4> byBytes{color[2], color[1], color[0], color[3]};
    std::array<std::array<uint8_t, 256>, 4> scaled{};
    for (size_t channel = 0; channel < 4; ++channel) {
        const float factor = std::clamp(byBytes[channel], 0.0f, 1.0f);
        for (int value = 0; value < 256; ++value) {
            scaled[channel][static_cast<size_t>(value)] =
                static_cast<uint8_t>(std::lround(static_cast<float>(value) * factor));
        }
    }
    // The picture beneath changes with every frame of the movie, so this runs per frame while
    // rolling: one pass, four table lookups per pixel.
    QImage out = pixels.copy();
    for (int y = 0; y < out.height(); ++y) {
        uint8_t* pixel = out.scanLine(y);
        for (int x = 0; x < out.width(); ++x, pixel += 4) {
            pixel[0] = scaled[0][pixel[0]];
            pixel[1] = scaled[1][pixel[1]];
            pixel[2] = scaled[2][pixel[2]];
            pixel[3] = scaled[3][pixel[3]];
        }
    }
    return out;
}

// The device pixels a quad covers: those whose centres lie inside it, as the rasterizer decides.
QRect coveredPixels(const QRectF& rect) {
    const auto edge = [](double position) { return static_cast<int>(std::ceil(position - 0.5)); };
    const int left = edge(rect.left());
    const int top = edge(rect.top());
    return {QPoint(left, top), QPoint(edge(rect.right()) - 1, edge(rect.bottom()) - 1)};
}

} // namespace

// The GL side: a program for bitmaps and one for solid colours, and the textures of the bitmaps
// in use, each uploaded once with its colour. Touched only where the context is current.
struct WaveformBandRenderThread::Renderer : QOpenGLExtraFunctions {
    struct Texture {
        qint64 imageKey = 0;
        std::array<float, 4> color{};
        GLuint name = 0;
        uint64_t lastFrame = 0;
        // The rows from the first to the last that hold a pixel that is not clear; none when
        // every pixel is clear.
        int firstShownRow = 0;
        int endOfShownRows = 0;
    };

    struct Program {
        QOpenGLShaderProgram program;
        int viewportLocation = -1;
        int colorLocation = -1;
    };

    Program copy;
    Program tint;
    Program* current = nullptr;
    QSize framebufferSize;
    // One opaque white texel: the bitmap of a solid colour.
    GLuint white = 0;
    std::vector<Texture> textures;
    uint64_t frameNumber = 0;
    // Whether framebuffers can be copied between (OpenGL 3.0, or its framebuffer extension).
    bool canCopyFramebuffers = false;
    // The picture beneath the band, copied into the window at each frame. It changes with every
    // frame of the movie, so one texture of its size is kept and written over.
    struct Beneath {
        GLuint texture = 0;
        GLuint framebuffer = 0;
        QSize size;
        qint64 imageKey = 0;
        std::array<float, 4> color{};
    } beneath;

    static bool build(Program& program, const char* fragmentShader) {
        QOpenGLShaderProgram& p = program.program;
        p.bindAttributeLocation("position", kPositionAttribute);
        p.bindAttributeLocation("texturePosition", kTexturePositionAttribute);
        if (!p.addShaderFromSourceCode(QOpenGLShader::Vertex, kVertexShader) ||
            !p.addShaderFromSourceCode(QOpenGLShader::Fragment, fragmentShader) || !p.link()) {
            return false;
        }
        program.viewportLocation = p.uniformLocation("viewportSize");
        program.colorLocation = p.uniformLocation("color");
        return true;
    }

    bool initialize(QString& reason) {
        initializeOpenGLFunctions();
        if (!build(copy, kCopyShader) || !build(tint, kTintShader)) {
            reason = QStringLiteral("shader-failed");
            return false;
        }
        textures.reserve(32);
        const QOpenGLContext* context = QOpenGLContext::currentContext();
        const QPair<int, int> version = context->format().version();
        canCopyFramebuffers =
            version >= qMakePair(3, 0) ||
            (!context->isOpenGLES() && context->hasExtension("GL_ARB_framebuffer_object"));
        QImage texel(1, 1, QImage::Format_ARGB32_Premultiplied);
        texel.fill(Qt::white);
        white = newTexture(texel.size(), &texel);
        return true;
    }

    // The texture of a bitmap times a colour, uploaded the first time it is drawn so.
    Texture& texture(const QImage& image, const std::array<float, 4>& color) {
        const qint64 key = image.cacheKey();
        for (Texture& texture : textures) {
            if (texture.imageKey == key && texture.color == color) {
                texture.lastFrame = frameNumber;
                return texture;
            }
        }
        const QImage pixels = prepared(image, color);
        const auto [first, end] = shownRows(pixels);
        return textures.emplace_back(
            Texture{key, color, newTexture(pixels.size(), &pixels), frameNumber, first, end});
    }

    // Where the rows of prepared pixels begin and end to hold anything that is not clear. The
    // sound's bitmaps are clear above and below its loudest moment, and wholly clear where it is
    // silent.
    static std::pair<int, int> shownRows(const QImage& pixels) {
        if (!pixels.hasAlphaChannel()) {
            return {0, pixels.height()};
        }
        const auto rowShows = [&pixels](int y) {
            const auto* row = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
            return std::any_of(row, row + pixels.width(),
                               [](QRgb pixel) { return qAlpha(pixel) != 0; });
        };
        int first = 0;
        while (first < pixels.height() && !rowShows(first)) {
            ++first;
        }
        int end = pixels.height();
        while (end > first && !rowShows(end - 1)) {
            --end;
        }
        return {first, end};
    }

    // A bitmap's pixels as a texture takes them: 32-bit, premultiplied, times the colour.
    static QImage prepared(const QImage& image, const std::array<float, 4>& color) {
        QImage pixels = image.format() == QImage::Format_ARGB32_Premultiplied ||
                                image.format() == QImage::Format_RGB32
                            ? image
                            : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        if (color != std::array<float, 4>{1, 1, 1, 1}) {
            pixels = tinted(pixels, color);
        }
        return pixels;
    }

    // A texture of the given size, bound, holding the prepared pixels when given.
    GLuint newTexture(QSize size, const QImage* pixels) {
        GLuint name = 0;
        glGenTextures(1, &name);
        glBindTexture(GL_TEXTURE_2D, name);
        // Bitmaps are drawn at their own density on the device pixel grid: one texel a pixel.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, size.width(), size.height(), 0, kBGRA,
                     GL_UNSIGNED_BYTE, pixels ? pixels->constBits() : nullptr);
        return name;
    }

    // Bitmaps no longer drawn give their textures back.
    void dropUnusedTextures() {
        for (auto it = textures.begin(); it != textures.end();) {
            if (it->lastFrame + 2 < frameNumber) {
                glDeleteTextures(1, &it->name);
                it = textures.erase(it);
            } else {
                ++it;
            }
        }
    }

    void use(Program& program) {
        if (current != &program) {
            program.program.bind();
            program.program.setUniformValue(program.viewportLocation,
                                            static_cast<float>(framebufferSize.width()),
                                            static_cast<float>(framebufferSize.height()));
            current = &program;
        }
    }

    // The rect with the bitmap's rows from top to bottom (fractions of its height) in it.
    void quad(const QRectF& rect, float firstRow = 0, float endOfRows = 1) {
        const auto left = static_cast<float>(rect.left());
        const auto top = static_cast<float>(rect.top());
        const auto right = static_cast<float>(rect.right());
        const auto bottom = static_cast<float>(rect.bottom());
        const std::array<GLfloat, 8> positions{left, top, right, top, left, bottom, right, bottom};
        const std::array<GLfloat, 8> texturePositions{0, firstRow,  1, firstRow,
                                                      0, endOfRows, 1, endOfRows};
        glVertexAttribPointer(kPositionAttribute, 2, GL_FLOAT, GL_FALSE, 0, positions.data());
        glVertexAttribPointer(kTexturePositionAttribute, 2, GL_FLOAT, GL_FALSE, 0,
                              texturePositions.data());
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }

    void image(const QRectF& rect, const QImage& bitmap, const std::array<float, 4>& color) {
        use(copy);
        glBindTexture(GL_TEXTURE_2D, texture(bitmap, color).name);
        quad(rect);
    }

    // A bitmap drawn over what is there, at one texel a pixel: its clear rows above and below
    // change nothing, so only the rows between are drawn.
    void imageOver(const QRectF& rect, const QImage& bitmap, const std::array<float, 4>& color) {
        const Texture& drawn = texture(bitmap, color);
        if (drawn.endOfShownRows <= drawn.firstShownRow) {
            return;
        }
        const double rows = bitmap.height();
        const double top = drawn.firstShownRow / rows;
        const double bottom = drawn.endOfShownRows / rows;
        use(copy);
        glBindTexture(GL_TEXTURE_2D, drawn.name);
        quad(QRectF(rect.left(), rect.top() + rect.height() * top, rect.width(),
                    rect.height() * (bottom - top)),
             static_cast<float>(top), static_cast<float>(bottom));
    }

    // An opaque bitmap put in place as it is, one texel a pixel, into a framebuffer of the given
    // height. A software rasterizer copies rows of bytes for this instead of shading every pixel,
    // when the bitmap's bytes are laid out as the framebuffer's. False when the bitmap does not
    // sit on whole pixels at its own size, or the copy cannot be made: then it must be drawn.
    bool putInPlace(const QRectF& rect, const QImage& bitmap, const std::array<float, 4>& color,
                    int framebufferHeight) {
        const QRect target(QPoint(static_cast<int>(std::lround(rect.left())),
                                  static_cast<int>(std::lround(rect.top()))),
                           bitmap.size());
        if (!canCopyFramebuffers || QRectF(target) != rect || bitmap.isNull()) {
            return false;
        }
        const GLuint window = QOpenGLContext::currentContext()->defaultFramebufferObject();
        if (beneath.texture == 0 || beneath.size != bitmap.size()) {
            forgetBeneath();
            beneath.texture = newTexture(bitmap.size(), nullptr);
            glGenFramebuffers(1, &beneath.framebuffer);
            glBindFramebuffer(GL_READ_FRAMEBUFFER, beneath.framebuffer);
            glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                                   beneath.texture, 0);
            const bool complete =
                glCheckFramebufferStatus(GL_READ_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
            glBindFramebuffer(GL_FRAMEBUFFER, window);
            if (!complete) {
                forgetBeneath();
                canCopyFramebuffers = false;
                return false;
            }
            beneath.size = bitmap.size();
        }
        if (beneath.imageKey != bitmap.cacheKey() || beneath.color != color) {
            const QImage pixels = prepared(bitmap, color);
            glBindTexture(GL_TEXTURE_2D, beneath.texture);
            glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, pixels.width(), pixels.height(), kBGRA,
                            GL_UNSIGNED_BYTE, pixels.constBits());
            beneath.imageKey = bitmap.cacheKey();
            beneath.color = color;
        }
        glBindFramebuffer(GL_READ_FRAMEBUFFER, beneath.framebuffer);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, window);
        // The texture's first row is the bitmap's top row, the window's rows count from the
        // bottom: the copy turns the rows over in OpenGL's terms, which in memory is none.
        const int top = framebufferHeight - target.top();
        glBlitFramebuffer(0, 0, target.width(), target.height(), target.left(), top,
                          target.right() + 1, top - target.height(), GL_COLOR_BUFFER_BIT,
                          GL_NEAREST);
        glBindFramebuffer(GL_FRAMEBUFFER, window);
        return true;
    }

    void forgetBeneath() {
        if (beneath.framebuffer != 0) {
            glDeleteFramebuffers(1, &beneath.framebuffer);
        }
        if (beneath.texture != 0) {
            glDeleteTextures(1, &beneath.texture);
        }
        beneath = Beneath{};
    }

    void fill(const QRectF& rect, float red, float green, float blue, float alpha) {
        use(tint);
        tint.program.setUniformValue(tint.colorLocation, red * alpha, green * alpha, blue * alpha,
                                     alpha);
        glBindTexture(GL_TEXTURE_2D, white);
        quad(rect);
    }

    // The scene in device pixels of a framebuffer of the given size.
    void draw(const Scene& scene, QSize framebuffer) {
        ++frameNumber;
        framebufferSize = framebuffer;
        glViewport(0, 0, framebuffer.width(), framebuffer.height());
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_SCISSOR_TEST);
        const double s = scene.scale;
        const QPointF origin = scene.origin;
        const auto device = [s, origin](const QRectF& rect) {
            return QRectF((rect.x() - origin.x()) * s, (rect.y() - origin.y()) * s,
                          rect.width() * s, rect.height() * s);
        };
        // Software rasterizers pay for every pass over the strip: the clear is left out when an
        // underlay covers the whole framebuffer, and the backdrop darkens the underlay in the
        // same pass when the band covers it.
        const QRect everyPixel(QPoint(0, 0), framebuffer);
        const bool covered =
            scene.visible && std::ranges::any_of(scene.underlays, [&](const Underlay& underlay) {
                return !underlay.image.isNull() &&
                       coveredPixels(device(underlay.rect)).contains(everyPixel);
            });
        if (!covered) {
            glClearColor(0, 0, 0, 1);
            glClear(GL_COLOR_BUFFER_BIT);
        }
        if (!scene.visible) {
            return;
        }
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glActiveTexture(GL_TEXTURE0);
        glEnableVertexAttribArray(kPositionAttribute);
        glEnableVertexAttribArray(kTexturePositionAttribute);

        const QRectF band = device(scene.bandRect);
        const QRect bandPixels = coveredPixels(band);
        const auto veil = static_cast<float>(scene.backdropOpacity);
        bool backdropDrawn = veil <= 0;
        for (const Underlay& underlay : scene.underlays) {
            if (!underlay.image.isNull()) {
                const QRectF where = device(underlay.rect);
                // Underlays are opaque: the veil over one is the underlay times 1 - alpha.
                const bool veiled = veil > 0 && scene.underlays.size() == 1 &&
                                    bandPixels.contains(coveredPixels(where));
                const float kept = veiled ? 1 - veil : 1;
                if (!putInPlace(where, underlay.image, {kept, kept, kept, 1},
                                framebuffer.height())) {
                    glDisable(GL_BLEND);
                    image(where, underlay.image, {kept, kept, kept, 1});
                    glEnable(GL_BLEND);
                }
                backdropDrawn = backdropDrawn || veiled;
            }
        }
        if (!backdropDrawn) {
            fill(band, 0, 0, 0, veil);
        }
        // The band clips its tiles; the scissor box counts rows from the bottom.
        glEnable(GL_SCISSOR_TEST);
        glScissor(static_cast<GLint>(std::lround(band.left())),
                  static_cast<GLint>(framebuffer.height() - std::lround(band.bottom())),
                  static_cast<GLsizei>(std::lround(band.width())),
                  static_cast<GLsizei>(std::lround(band.height())));
        for (const auto& slot : scene.tileSlots) {
            const std::optional<WaveformTileSlot::Picture> picture = slot->picture();
            if (!picture) {
                continue;
            }
            QRectF target(scene.bandRect.left() + picture->center.x() - picture->size.width() / 2,
                          scene.bandRect.top() + picture->center.y() - picture->size.height() / 2,
                          picture->size.width(), picture->size.height());
            target = device(target);
            if (!target.intersects(band)) {
                continue;
            }
            // On the device pixel grid, as the painted band places its tiles.
            target.moveTopLeft(QPointF(std::round(target.left()), std::round(target.top())));
            const auto opacity = static_cast<float>(scene.opacity);
            imageOver(target, picture->image, {opacity, opacity, opacity, opacity});
        }
        glDisable(GL_SCISSOR_TEST);
        // The playhead: one device pixel, light, with a soft dark edge either side.
        // On the pixel the painted playhead above and below the band takes: halves round up.
        QRectF playhead = device(scene.playheadRect);
        playhead = QRectF(std::floor(playhead.left() + 0.5), playhead.top(),
                          std::max(std::round(playhead.width()), 1.0), playhead.height());
        fill(playhead.adjusted(-playhead.width(), 0, playhead.width(), 0), 0, 0, 0, 0.8f * 0.5f);
        fill(playhead, 1, 1, 1, 0.9f);
        glDisableVertexAttribArray(kPositionAttribute);
        glDisableVertexAttribArray(kTexturePositionAttribute);
        if (current != nullptr) {
            current->program.release();
            current = nullptr;
        }
        dropUnusedTextures();
    }

    void release() {
        for (const Texture& texture : textures) {
            glDeleteTextures(1, &texture.name);
        }
        textures.clear();
        forgetBeneath();
        glDeleteTextures(1, &white);
        white = 0;
    }
};

// The band's native window. Its surface goes before the window itself when the parent's does:
// the render thread must have stopped drawing into it by then.
class WaveformBandRenderThread::BandWindow : public QWindow {
public:
    using QWindow::QWindow;
    std::function<void()> onSurfaceLost;
    // The window came on the screen: what it shows must be drawn now.
    std::function<void()> onExposed;

protected:
    void exposeEvent(QExposeEvent* event) override {
        QWindow::exposeEvent(event);
        if (isExposed() && onExposed) {
            onExposed();
        }
    }

    bool event(QEvent* event) override {
        if (event->type() == QEvent::PlatformSurface &&
            static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType() ==
                QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed &&
            onSurfaceLost) {
            std::function<void()> lost = std::move(onSurfaceLost);
            onSurfaceLost = nullptr;
            lost();
        }
        return QWindow::event(event);
    }
};

std::expected<std::unique_ptr<WaveformBandRenderThread>, QString>
WaveformBandRenderThread::make(QWindow* parent) {
    const QString platform = QGuiApplication::platformName();
    // The windowless platforms show nothing a native window could draw into.
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal")) {
        return std::unexpected(platform + QStringLiteral("-platform"));
    }
    if (!QOpenGLContext::supportsThreadedOpenGL()) {
        return std::unexpected(QStringLiteral("no-threaded-opengl"));
    }
    if (parent == nullptr) {
        return std::unexpected(QStringLiteral("no-window"));
    }
    auto window = std::make_unique<BandWindow>(parent);
    window->setSurfaceType(QSurface::OpenGLSurface);
    // Colour only: the band is flat quads in painter's order. A software rasterizer keeps its
    // fast path, in bytes over whole rows, for framebuffers without depth or stencil.
    QSurfaceFormat format = window->requestedFormat();
    format.setDepthBufferSize(0);
    format.setStencilBufferSize(0);
    format.setSamples(0);
    window->setFormat(format);
    window->setFlags(Qt::Widget | Qt::FramelessWindowHint | Qt::WindowTransparentForInput |
                     Qt::WindowDoesNotAcceptFocus);
    window->create();
    if (!window->handle()) {
        return std::unexpected(QStringLiteral("no-native-window"));
    }
    auto context = std::make_unique<QOpenGLContext>();
    context->setFormat(format);
    if (!context->create()) {
        return std::unexpected(QStringLiteral("context-creation-failed"));
    }
    if (!context->makeCurrent(window.get())) {
        return std::unexpected(QStringLiteral("context-not-current"));
    }
    auto renderer = std::make_unique<Renderer>();
    QString reason;
    const bool ready = renderer->initialize(reason);
    context->doneCurrent();
    if (!ready) {
        return std::unexpected(reason);
    }
    return std::unique_ptr<WaveformBandRenderThread>(
        new WaveformBandRenderThread(std::move(window), std::move(context), std::move(renderer)));
}

WaveformBandRenderThread::WaveformBandRenderThread(std::unique_ptr<BandWindow> window,
                                                   std::unique_ptr<QOpenGLContext> context,
                                                   std::unique_ptr<Renderer> renderer)
    : m_window(window.release())
    , m_context(std::move(context))
    , m_renderer(std::move(renderer)) {
    m_window->onSurfaceLost = [this] {
        stopThread();
        if (m_onLost) {
            m_onLost();
        }
    };
    // A frame asked for while the window was off the screen (hidden, or shown but not yet
    // exposed) could not be drawn; a still band asks for no other, so it comes now.
    m_window->onExposed = [this] { requestFrame(); };
    m_thread = QThread::create([this] { run(); });
    m_thread->setObjectName(QStringLiteral("waveform band render"));
    m_context->moveToThread(m_thread);
    m_thread->start(QThread::HighPriority);
}

WaveformBandRenderThread::~WaveformBandRenderThread() {
    stopThread();
    delete m_thread;
    m_context.reset();
    if (m_window) {
        m_window->onSurfaceLost = nullptr;
        m_window->onExposed = nullptr;
        delete m_window.data();
    }
}

void WaveformBandRenderThread::stopThread() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_link = nullptr;
    }
    m_wake.notify_all();
    m_thread->wait();
}

void WaveformBandRenderThread::setOnLost(std::function<void()> onLost) {
    m_onLost = std::move(onLost);
}

void WaveformBandRenderThread::setGeometry(const QRect& geometry) {
    if (m_window && m_window->geometry() != geometry) {
        m_window->setGeometry(geometry);
        requestFrame();
    }
}

void WaveformBandRenderThread::setVisibleRegion(const QRegion& region) {
    if (!m_window) {
        return;
    }
    if (m_window->mask() != region) {
        m_window->setMask(region);
    }
    const bool shown = !region.isEmpty();
    if (m_window->isVisible() != shown) {
        m_window->setVisible(shown);
        requestFrame();
    }
}

void WaveformBandRenderThread::publish(Scene scene) {
    {
        std::lock_guard lock(m_mutex);
        m_scene = std::move(scene);
        ++m_sceneVersion;
        m_frameRequested = true;
    }
    m_wake.notify_all();
}

void WaveformBandRenderThread::requestFrame() {
    {
        std::lock_guard lock(m_mutex);
        m_frameRequested = true;
    }
    m_wake.notify_all();
}

std::future<WaveformBandRenderThread::Photograph> WaveformBandRenderThread::photograph() {
    std::future<Photograph> future;
    {
        std::lock_guard lock(m_mutex);
        m_photographs.emplace_back();
        future = m_photographs.back().get_future();
        m_frameRequested = true;
    }
    m_wake.notify_all();
    return future;
}

uint64_t WaveformBandRenderThread::FrameStatistics::medianRecentFrameNanos() const {
    const size_t count = std::min<uint64_t>(frames, recentFrameNanos.size());
    if (count == 0) {
        return 0;
    }
    auto recent = recentFrameNanos;
    const auto middle = recent.begin() + static_cast<std::ptrdiff_t>(count / 2);
    std::nth_element(recent.begin(), middle, recent.begin() + static_cast<std::ptrdiff_t>(count));
    return *middle;
}

WaveformBandRenderThread::FrameStatistics WaveformBandRenderThread::frameStatistics() const {
    std::lock_guard lock(m_statisticsMutex);
    return m_statistics;
}

void WaveformBandRenderThread::startTicking(WaveformDisplayLink& link, uint64_t periodNanos) {
    {
        std::lock_guard lock(m_mutex);
        m_link = &link;
        m_periodNanos = std::max<uint64_t>(periodNanos, 1);
    }
    m_wake.notify_all();
}

void WaveformBandRenderThread::stopTicking() {
    // Waits for a tick in progress: the link may go once this returns.
    std::lock_guard lock(m_mutex);
    m_link = nullptr;
}

bool WaveformBandRenderThread::isTicking() const {
    std::lock_guard lock(m_mutex);
    return m_link != nullptr;
}

void WaveformBandRenderThread::run() {
    using Clock = std::chrono::steady_clock; // CLOCK_MONOTONIC, the host clock
    Scene scene;
    uint64_t sceneVersion = 0;
    uint64_t next = 0;
    std::unique_lock lock(m_mutex);
    while (!m_stopping) {
        if (m_link) {
            if (next == 0) {
                next = HostClock::nowNanoseconds() + m_periodNanos;
            }
            const Clock::time_point wake{std::chrono::nanoseconds(next)};
            m_wake.wait_until(lock, wake, [this] { return m_stopping || m_link == nullptr; });
        } else {
            next = 0;
            m_wake.wait(lock, [this] { return m_stopping || m_frameRequested || m_link; });
        }
        if (m_stopping) {
            break;
        }
        std::optional<WaveformDisplayLink::Tick> tick;
        const uint64_t now = HostClock::nowNanoseconds();
        if (m_link && now >= next) {
            // The tick runs under the lock, so that stopTicking() waits for it.
            tick = m_link->frame();
            next += m_periodNanos;
            // A late tick skips the refreshes it missed instead of catching up in a burst.
            const uint64_t after = HostClock::nowNanoseconds();
            if (next <= after) {
                next += ((after - next) / m_periodNanos + 1) * m_periodNanos;
            }
        } else if (m_link || !m_frameRequested) {
            // While ticking, only the ticks draw: a changed scene shows at the next one.
            continue;
        }
        m_frameRequested = false;
        if (sceneVersion != m_sceneVersion) {
            sceneVersion = m_sceneVersion;
            scene = m_scene;
        }
        std::vector<std::promise<Photograph>> photographs;
        photographs.swap(m_photographs);
        lock.unlock();
        const uint64_t target = tick ? tick->targetHostNanos : HostClock::nowNanoseconds();
        if (!m_window->isExposed() || !m_context->makeCurrent(m_window)) {
            // Nothing is presented: the photographs wait for the next frame that is.
            lock.lock();
            for (auto& promise : photographs) {
                m_photographs.push_back(std::move(promise));
            }
            continue;
        }
        const uint64_t start = HostClock::nowNanoseconds();
        const QSize framebuffer = (QSizeF(scene.windowSize) * scene.scale).toSize();
        m_renderer->draw(scene, framebuffer);
        if (!photographs.empty()) {
            const double s = scene.scale;
            const QRect band = QRectF((scene.bandRect.x() - scene.origin.x()) * s,
                                      (scene.bandRect.y() - scene.origin.y()) * s,
                                      scene.bandRect.width() * s, scene.bandRect.height() * s)
                                   .toAlignedRect()
                                   .intersected(QRect(QPoint(0, 0), framebuffer));
            QImage pixels(band.size(), QImage::Format_RGBA8888);
            if (!band.isEmpty()) {
                m_renderer->glPixelStorei(GL_PACK_ALIGNMENT, 4);
                m_renderer->glReadPixels(band.x(), framebuffer.height() - band.bottom() - 1,
                                         band.width(), band.height(), GL_RGBA, GL_UNSIGNED_BYTE,
                                         pixels.bits());
            }
            // Framebuffer rows run from the bottom up.
            const Photograph photograph{pixels.mirrored(false, true), target,
                                        tick ? tick->assetSeconds : 0};
            for (auto& promise : photographs) {
                promise.set_value(photograph);
            }
        }
        m_context->swapBuffers(m_window);
        const uint64_t frameNanos = HostClock::nowNanoseconds() - start;
        {
            std::lock_guard statistics(m_statisticsMutex);
            ++m_statistics.frames;
            m_statistics.totalFrameNanos += frameNanos;
            m_statistics.longestFrameNanos = std::max(m_statistics.longestFrameNanos, frameNanos);
            m_statistics.recentFrameNanos[(m_statistics.frames - 1) %
                                          m_statistics.recentFrameNanos.size()] = frameNanos;
        }
        lock.lock();
    }
    lock.unlock();
    if (m_context->makeCurrent(m_window)) {
        m_renderer->release();
        m_context->doneCurrent();
    }
    for (auto& promise : m_photographs) {
        promise.set_value(Photograph{});
    }
    m_photographs.clear();
    // The context goes back to the main thread, which deletes it.
    m_context->moveToThread(QCoreApplication::instance()->thread());
}
