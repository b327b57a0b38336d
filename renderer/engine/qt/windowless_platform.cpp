// The platform is a plug-in of Qt's platform interfaces, linked into the program as a static plug-in.
#define QT_STATICPLUGIN

#include "renderer/engine/qt/windowless_platform.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <QtGui/private/qeglconvenience_p.h>
#include <QtGui/private/qeglpbuffer_p.h>
#include <QtGui/private/qeglplatformcontext_p.h>
#include <QtGui/private/qgenericunixeventdispatcher_p.h>
#include <QtGui/private/qgenericunixfontdatabase_p.h>
#include <qpa/qplatformbackingstore.h>
#include <qpa/qplatformintegration.h>
#include <qpa/qplatformintegrationplugin.h>
#include <qpa/qplatformnativeinterface.h>
#include <qpa/qplatformscreen.h>
#include <qpa/qplatformtheme.h>
#include <qpa/qplatformwindow.h>
#include <qpa/qwindowsysteminterface.h>

#include <QFont>
#include <QGuiApplication>
#include <QOpenGLContext>
#include <cstring>
#include <memory>

namespace engine::qt {

namespace {

// The screen the engine reports to pages; the size and resolution of Qt's offscreen platform.
class WindowlessScreen : public QPlatformScreen {
public:
    QRect geometry() const override { return QRect(0, 0, 800, 600); }
    int depth() const override { return 32; }
    QImage::Format format() const override { return QImage::Format_ARGB32_Premultiplied; }
    QDpi logicalDpi() const override { return QDpi(96, 96); }
    QDpi logicalBaseDpi() const override { return QDpi(96, 96); }
};

// The offscreen platform's fonts: the engine takes its default families from them.
class WindowlessTheme : public QPlatformTheme {
public:
    const QFont* font(Font type) const override {
        static const QFont system(QStringLiteral("Sans Serif"), 9);
        static const QFont fixed(QStringLiteral("monospace"), 9);
        if (type == SystemFont) return &system;
        if (type == FixedFont) return &fixed;
        return nullptr;
    }
};

// What a window would be painted into; nothing ever shows it.
class ImageBackingStore : public QPlatformBackingStore {
public:
    using QPlatformBackingStore::QPlatformBackingStore;
    QPaintDevice* paintDevice() override { return &m_image; }
    void flush(QWindow*, const QRegion&, const QPoint&) override {}
    void resize(const QSize& size, const QRegion&) override {
        if (m_image.size() != size) m_image = QImage(size, QImage::Format_ARGB32_Premultiplied);
    }

private:
    QImage m_image;
};

// A context draws into a pbuffer when it has one (an offscreen surface), else into no surface at all.
class SurfacelessContext : public QEGLPlatformContext {
public:
    using QEGLPlatformContext::QEGLPlatformContext;

protected:
    EGLSurface eglSurfaceForPlatformSurface(QPlatformSurface* surface) override {
        if (surface->surface()->surfaceClass() == QSurface::Offscreen)
            return static_cast<QEGLPbuffer*>(surface)->pbuffer();
        return EGL_NO_SURFACE;
    }
};

// The engine asks for the EGL display and the shared context's configuration by name.
class NativeResources : public QPlatformNativeInterface {
public:
    explicit NativeResources(EGLDisplay display) : m_display(display) {}
    void* nativeResourceForIntegration(const QByteArray& resource) override {
        return resource.toLower() == "egldisplay" ? m_display : nullptr;
    }
    void* nativeResourceForContext(const QByteArray& resource, QOpenGLContext* context) override {
        auto* egl = context ? static_cast<QEGLPlatformContext*>(context->handle()) : nullptr;
        if (egl == nullptr) return nullptr;
        const QByteArray name = resource.toLower();
        if (name == "eglcontext") return egl->eglContext();
        if (name == "eglconfig") return egl->eglConfig();
        if (name == "egldisplay") return egl->eglDisplay();
        return nullptr;
    }

private:
    EGLDisplay m_display;
};

// The pbuffer configuration the shared context is made with: 8 bits a channel, depth and stencil.
QSurfaceFormat SharedFormat(QSurfaceFormat format) {
    format.setRenderableType(QSurfaceFormat::OpenGLES);
    format.setRedBufferSize(8);
    format.setGreenBufferSize(8);
    format.setBlueBufferSize(8);
    format.setAlphaBufferSize(8);
    format.setDepthBufferSize(24);
    format.setStencilBufferSize(8);
    return format;
}

// Mesa's surfaceless display, opened once for the process; none where this EGL does not offer it or has
// no configuration to draw with.
EGLDisplay SurfacelessDisplay() {
    static const EGLDisplay display = [] {
        const char* extensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
        if (extensions == nullptr || std::strstr(extensions, "EGL_MESA_platform_surfaceless") == nullptr)
            return EGL_NO_DISPLAY;
        const EGLDisplay opened =
            eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (opened == EGL_NO_DISPLAY || !eglInitialize(opened, nullptr, nullptr)) return EGL_NO_DISPLAY;
        if (q_configFromGLFormat(opened, SharedFormat(QSurfaceFormat()), false, EGL_PBUFFER_BIT) == nullptr) {
            eglTerminate(opened);
            return EGL_NO_DISPLAY;
        }
        return opened;
    }();
    return display;
}

class WindowlessIntegration : public QPlatformIntegration {
public:
    WindowlessIntegration() : m_display(SurfacelessDisplay()), m_native(m_display) {}

    void initialize() override { QWindowSystemInterface::handleScreenAdded(new WindowlessScreen); }

    bool hasCapability(Capability capability) const override {
        switch (capability) {
            case ThreadedPixmaps:
            case MultipleWindows:
                return true;
            case OpenGL:
            case ThreadedOpenGL:
                return m_display != EGL_NO_DISPLAY;
            default:
                return QPlatformIntegration::hasCapability(capability);
        }
    }

    // Windows are never shown: the renderer draws them through a render control.
    QPlatformWindow* createPlatformWindow(QWindow* window) const override {
        return new QPlatformWindow(window);
    }
    QPlatformBackingStore* createPlatformBackingStore(QWindow* window) const override {
        return new ImageBackingStore(window);
    }
    QAbstractEventDispatcher* createEventDispatcher() const override { return createUnixEventDispatcher(); }
    QPlatformFontDatabase* fontDatabase() const override { return &m_fonts; }
    QPlatformNativeInterface* nativeInterface() const override { return &m_native; }
    QStringList themeNames() const override { return {QString::fromLatin1(kWindowlessPlatform)}; }
    QPlatformTheme* createPlatformTheme(const QString& name) const override {
        return name == QLatin1String(kWindowlessPlatform) ? new WindowlessTheme : nullptr;
    }

    // OpenGL ES, as the engine's EGL path expects of the shared context.
    QOpenGLContext::OpenGLModuleType openGLModuleType() override { return QOpenGLContext::LibGLES; }
    QPlatformOpenGLContext* createPlatformOpenGLContext(QOpenGLContext* context) const override {
        if (m_display == EGL_NO_DISPLAY) return nullptr;
        const QSurfaceFormat format = SharedFormat(context->format());
        EGLConfig config = q_configFromGLFormat(m_display, format, false, EGL_PBUFFER_BIT);
        return new SurfacelessContext(format, context->shareHandle(), m_display, &config);
    }
    QPlatformOffscreenSurface* createPlatformOffscreenSurface(QOffscreenSurface* surface) const override {
        if (m_display == EGL_NO_DISPLAY) return nullptr;
        return new QEGLPbuffer(m_display, SharedFormat(surface->requestedFormat()), surface);
    }

private:
    EGLDisplay m_display;
    mutable NativeResources m_native;
    mutable QGenericUnixFontDatabase m_fonts;
};

}  // namespace

bool WindowlessPlatformOffersOpenGl() {
    return SurfacelessDisplay() != EGL_NO_DISPLAY;
}

}  // namespace engine::qt

class WindowlessPlatformPlugin : public QPlatformIntegrationPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QPlatformIntegrationFactoryInterface_iid FILE "windowless_platform.json")
public:
    QPlatformIntegration* create(const QString& key, const QStringList&) override {
        if (key.compare(QLatin1String(engine::qt::kWindowlessPlatform), Qt::CaseInsensitive) != 0)
            return nullptr;
        return new engine::qt::WindowlessIntegration;
    }
};

#include "windowless_platform.moc"
