#pragma once

#include <cstddef>
#include <functional>
#include <memory>

#include <QByteArray>
#include <QString>

#include "entry/ZeltoCameraDevices.h"

class QDialog;
class QObject;
class QWidget;

// What the camera needs of Qt Multimedia and the barcode library, in one
// table. The program opens it from the camera module when a camera is first
// asked for, so that it starts without those libraries; the test suites
// link it in. Which one a binary gets is chosen when it is linked (see
// src/CMakeLists.txt).
struct ZeltoCameraSystem {
    using OnScan = std::function<void(const QString& code)>;

    // sizeof(ZeltoCameraSystem) as the module was built: a module of another
    // build is refused.
    std::size_t size = sizeof(ZeltoCameraSystem);

    // The camera scanner sheet (ZeltoCameraScanner).
    QDialog* (*scanner)(OnScan onScan, const ZeltoCameraDevices& devices, QWidget* parent) = nullptr;
    // The default video input as a frame source.
    std::unique_ptr<ZeltoCameraFrameSource> (*defaultSource)() = nullptr;
    // A video input is listed; the default one's device id (empty: none).
    bool (*hasVideoInput)() = nullptr;
    QByteArray (*defaultVideoInput)() = nullptr;
    // Calls `changed` while `owner` lives whenever the video inputs change.
    void (*watchVideoInputs)(QObject* owner, std::function<void()> changed) = nullptr;

    // The table, or nullptr when the module cannot be loaded.
    static const ZeltoCameraSystem* find();
    // The table; throws kUnavailable as ZeltoError::invalid when the module
    // cannot be loaded.
    static const ZeltoCameraSystem& get();

    // The scanner sheet for `parent`, or, when the module cannot be loaded,
    // an alert that says so: either way a dialog the host opens.
    static QDialog* scannerSheet(OnScan onScan, const ZeltoCameraDevices& devices, QWidget* parent);

    static constexpr const char* kUnavailable =
        "No se pudo cargar el módulo de la cámara de Quembino Zelto. Reinstala el programa para escanear con la cámara.";
    // The module's file and its entry point, which returns find()'s table.
    static constexpr const char* kModuleFile = "quembino-zelto-camera.so";
    static constexpr const char* kModuleEntry = "zelto_camera_system";
};
