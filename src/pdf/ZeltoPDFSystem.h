#pragma once

#include <cstddef>
#include <memory>

#include <QByteArray>

class QPdfDocument;
class QWidget;

// What the program needs of Qt's PDF reader and its view, in one table. The
// program opens it from the PDF module at the first document it reads or
// shows, so that it starts without Qt PDF and the image libraries under it;
// every other binary links it in. Which one a binary gets is chosen when it
// is linked (see src/CMakeLists.txt). A document the table opened is deleted
// as any QObject is, through its virtual destructor.
struct ZeltoPDFSystem {
    // sizeof(ZeltoPDFSystem) as the module was built: a module of another
    // build is refused.
    std::size_t size = sizeof(ZeltoPDFSystem);

    // The bytes handed to the reader, whatever it makes of them; the
    // document reads its own copy for as long as it lives.
    std::unique_ptr<QPdfDocument> (*load)(const QByteArray& bytes) = nullptr;
    // Whether the reader opened the document, and whether it refused it with
    // an error of its own (a well-formed PDF without pages has none).
    bool (*ready)(const QPdfDocument& document) = nullptr;
    bool (*failed)(const QPdfDocument& document) = nullptr;
    int (*pageCount)(const QPdfDocument& document) = nullptr;
    // The pages the reader finds in `bytes`; 0 when it cannot open them
    // unlocked.
    int (*pages)(const QByteArray& bytes) = nullptr;
    // A view of documents: pages one under the other, scaled to its width.
    QWidget* (*makeView)(QWidget* parent) = nullptr;
    // Shows `document` (nothing: none) in a view makeView made.
    void (*showInView)(QWidget& view, QPdfDocument* document) = nullptr;

    // The table, or nullptr when the module cannot be loaded.
    static const ZeltoPDFSystem* find();
    // The table; throws kUnavailable as ZeltoError::invalid when the module
    // cannot be loaded.
    static const ZeltoPDFSystem& get();

    static constexpr const char* kUnavailable =
        "No se pudo cargar el módulo de documentos PDF de Quembino Zelto. Reinstala el programa para ver e imprimir "
        "documentos.";
    // The module's file and its entry point, which returns find()'s table.
    static constexpr const char* kModuleFile = "quembino-zelto-pdf.so";
    static constexpr const char* kModuleEntry = "zelto_pdf_system";
};
