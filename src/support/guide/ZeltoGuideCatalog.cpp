/*
 * Holds the text of the built-in user guide: chapters of Spanish lessons, each with steps, the
 * modes it applies to, an optional program section and keywords. chapters() is the way in; its
 * first call runs build(), which nests lesson() calls inside chapter() calls, and later calls
 * return the same stored table. While a lesson is made, its steps pass through withKeyNames, so
 * the table holds finished key names instead of placeholders. The mode lists are shared constants
 * that must be initialised before that first call.
 */
#include "support/guide/ZeltoGuideCatalog.h"

#include <QKeySequence>
#include <QRegularExpression>

#include "ui/ZeltoKeyNames.h"

namespace {

using M = ZeltoGuideMode;
using S = ZeltoSection;

// The mode lists are vectors filled while the program's static objects are initialised. A first
// call to chapters() from another file's static initialiser could come before that and store
// lessons with empty mode lists for good, so the first call belongs after main has started.
const std::vector<M> kAll{M::demonstration, M::local, M::connected};
// Used by the lesson on notes and the date of sale, which leaves out connected mode.
const std::vector<M> kDemoLocal{M::demonstration, M::local};
// Used by mixed payment and quotations, the two lessons that leave out local mode.
const std::vector<M> kDemoConnected{M::demonstration, M::connected};
// Used by the lesson on switching between the demonstration's operators.
const std::vector<M> kDemo{M::demonstration};
// Used by the lesson on backup files, whose steps work through the Zelto Ondravel menu.
const std::vector<M> kLocal{M::local};
// Used by lessons whose steps need an account, such as signing in, payment terminals, invoices and
// support tickets. A lesson that also makes sense without an account takes kAll and states the
// difference in its own text.
const std::vector<M> kConnected{M::connected};

// A step's keys, written "{Ctrl+K}" in the table, named as the program names
// keys everywhere ("Ctrl K").
QString withKeyNames(const char* step)
{
    // Group 1 is the key text without its braces. Because the group stops at the first closing
    // brace, two placeholders in one step match separately instead of as one long run; an empty
    // pair of braces matches nothing and stays as written. The expression is static, so it is
    // compiled once and not again for each step.
    static const QRegularExpression written(QStringLiteral("\\{([^}]+)\\}"));
    // Decoding comes first because the match offsets below count QString characters, not bytes; in
    // accented Spanish text the two differ.
    QString text = QString::fromUtf8(step);
    // Each pass replaces the first placeholder and then searches the new text from its start,
    // since the replacement may differ in length and make older offsets wrong. A step with
    // {Ctrl+F}, {Ctrl+K} and {Ctrl+Shift+P} takes three replacements, and a fourth search ends the
    // loop. That end depends on key names that contain no braced text of their own, or they would
    // be matched again. PortableText reads the table's fixed English spelling whatever the
    // system's language; in {Ctrl+,} the comma is the key itself, not a separator.
    for (QRegularExpressionMatch found = written.match(text); found.hasMatch(); found = written.match(text))
        text.replace(found.capturedStart(), found.capturedLength(),
                     ZeltoKeyNames::of(QKeySequence::fromString(found.captured(1), QKeySequence::PortableText)));
    return text;
}

// Turns one table entry into a lesson that owns its text; the literals must be UTF-8. Steps are
// separated by commas, while a long step is split into adjacent literals that the compiler joins.
// A forgotten comma therefore merges two steps without an error, and a fragment needs its own
// trailing space or two words run together. Steps and keywords have the same type, so only their
// position, before or after modes and section, tells them apart.
ZeltoGuideLesson lesson(const char* id, const char* title, const char* summary, std::initializer_list<const char*> steps,
                        const std::vector<M>& modes, std::optional<S> section,
                        std::initializer_list<const char*> keywords)
{
    ZeltoGuideLesson made;
    made.id = QString::fromUtf8(id);
    made.title = QString::fromUtf8(title);
    made.summary = QString::fromUtf8(summary);
    // Only steps have their keys rewritten. A placeholder in a title, summary or keyword would
    // stay in the text with its braces. The order of the list becomes the order of the steps.
    for (const char* step : steps)
        made.steps.append(withKeyNames(step));
    // A copy, so the lesson does not depend on the shared constant afterwards.
    made.modes = modes;
    // Stays empty for a lesson tied to no single section, so readers of this field must check it
    // before use.
    made.section = section;
    // Keywords are stored exactly as typed, with no change of case or accents. The table writes
    // them in lower case with their accents, as in "sesión", so new ones should follow the same
    // form.
    for (const char* keyword : keywords)
        made.keywords.append(QString::fromUtf8(keyword));
    return made;
}

// Takes the lessons by value: the braced list in build() first fills this vector with copies,
// because the elements of an initializer list cannot be moved from, and the vector is then handed
// on without another copy.
ZeltoGuideChapter chapter(const char* id, const char* title, const char* symbol, std::vector<ZeltoGuideLesson> lessons)
{
    // The values fill the chapter's fields in the order they are declared. The first three are all
    // made as QString, so swapping two of them, or reordering such fields in the struct, would
    // still compile and put text in the wrong place.
    return {QString::fromUtf8(id), QString::fromUtf8(title), QString::fromUtf8(symbol), std::move(lessons)};
}

// Chapters and lessons keep the order in which they are written here. Lesson ids have the form
// prefix.name, but the prefix is not a reliable link to the chapter id: "integrations" holds
// serve, kiosk and delivery lessons, and "data-support" holds data and support ones. Nothing here
// checks that ids are unique, so a new one has to be compared with the existing ones by hand.
std::vector<ZeltoGuideChapter> build()
{
    // A short name for the empty section, which keeps the table entries readable; it converts to
    // the optional that lesson() expects.
    const std::nullopt_t none = std::nullopt;
    std::vector<ZeltoGuideChapter> all;

    // The modes differ because the starting points do. Choosing a mode applies everywhere, signing
    // in begins inside Cuenta conectada, and changing operator is taught with the demonstration's
    // Cajero and Administrador. Only that last lesson names a section, since its discount exercise
    // takes place at the register; the first two concern the workspace as a whole. The enumerator
    // is spelled register_ because register is a reserved word in C++.
    all.push_back(chapter(
        "workspace", "Por dónde empezar", "sparkles",
        {lesson("workspace.choose-mode", "Elegir un modo de trabajo",
                "Elige si practicas con la demostración, llevas tu negocio en este equipo o te conectas a tu cuenta.",
                {"Abre el menú del espacio de trabajo en la barra superior de la caja.",
                 "Elige Demostración para practicar, Zelto Ondravel para guardar tu negocio en este equipo o Cuenta "
                 "conectada para trabajar con tu empresa.",
                 "Confirma el cambio; la caja se abre en el modo elegido y conserva los datos de cada modo por "
                 "separado."},
                kAll, none, {"inicio", "demo", "sesión", "cuenta", "perfil"}),
         lesson("workspace.connect", "Conectar la cuenta de Quembino",
                "Inicia sesión con tu cuenta para vender en la sucursal y la caja de tu empresa.",
                {"En Cuenta conectada, pulsa Iniciar sesión; se abre el navegador con la página de acceso.",
                 "Escribe tu correo y tu contraseña, y autoriza el acceso de este equipo.",
                 "De vuelta en Zelto, elige la empresa, la sucursal y la caja con las que vas a trabajar."},
                kConnected, none, {"iniciar sesión", "navegador", "login", "empresa", "sucursal"}),
         lesson("workspace.demo-roles", "Practicar con distintos operadores",
                "Cambia de operador en la demostración para ver qué permite cada permiso.",
                {"Abre el menú del operador en la esquina superior derecha.",
                 "Elige Cajero o Administrador; la caja muestra solo lo que ese operador puede hacer.",
                 "Prueba un descuento como cajero y observa que necesita la autorización de un administrador."},
                kDemo, S::register_, {"permisos", "demo", "cajero", "administrador"})}));

    // These lessons all belong to the register section, and only the one on notes and date is
    // limited to demonstration and local modes. The shortcut for quick numbers appears in several
    // places: as {Ctrl+K} in a step here, as plain "ctrl+k" among that lesson's keywords, and
    // again in the settings lesson on the keyboard. The table does not read the program's real
    // shortcuts, so changing one means editing each mention. The same holds for the quoted button
    // names and the range 1 to 9999.
    all.push_back(chapter(
        "register", "Vender en mostrador", "cart",
        {lesson("register.add-items", "Buscar y agregar artículos",
                "Encuentra productos y servicios del catálogo y agrégalos a la orden.",
                {"En Vender, escribe en el buscador el nombre, el SKU o el código del artículo.",
                 "Pulsa la tarjeta del artículo o su botón Agregar para sumarlo a la orden.",
                 "En la orden, cambia la cantidad con los botones de más y menos o escribe la cantidad exacta."},
                kAll, S::register_, {"catálogo", "productos", "servicios", "sku", "carrito", "cantidad"}),
         lesson("register.scan", "Escanear códigos y folios",
                "Agrega artículos o abre una venta leyendo su código con el lector o la cámara.",
                {"Conecta el lector de códigos de barras o ten a la mano la cámara de este equipo.",
                 "En Vender, lee el código del artículo; el lector envía el código seguido de {Return} y el artículo "
                 "se agrega a la orden.",
                 "Lee el folio impreso en un comprobante para abrir esa venta sin buscarla."},
                kAll, S::register_, {"escáner", "barcode", "lector", "gtin", "cámara", "retorno", "intro"}),
         lesson("register.quick-number", "Agregar con un número rápido",
                "Agrega artículos frecuentes con un código corto asignado en este equipo.",
                {"En Inventario, busca el artículo y elige Asignar en Número rápido. Guarda un número libre del 1 al "
                 "9999.",
                 "En Vender, presiona {Ctrl+K} o pulsa Agregar por número. Escribe el número asignado y presiona "
                 "{Return}.",
                 "Confirma el artículo, indica la cantidad y presiona {Return} para agregarlo a la orden."},
                kAll, S::register_, {"número rápido", "atajo", "ctrl+k", "asignar", "código rápido"}),
         lesson("register.custom-item", "Agregar un producto rápido",
                "Cobra un concepto que no está en el catálogo sin darlo de alta.",
                {"En Vender, pulsa Producto rápido.",
                 "Escribe el concepto, el precio y el impuesto que le corresponde.",
                 "Pulsa Agregar; el concepto aparece en la orden como cualquier otro artículo."},
                kAll, S::register_, {"manual", "artículo rápido", "concepto", "precio"}),
         lesson("register.customer", "Identificar al cliente de la orden",
                "Asigna la venta a un cliente para que aparezca en su historial y en su comprobante.",
                {"En la orden, pulsa el nombre del cliente; por omisión es Público general.",
                 "Busca al cliente por nombre, teléfono o correo y selecciónalo.",
                 "Si no existe, crea su ficha desde el mismo diálogo y vuelve a la orden."},
                kAll, S::register_, {"público general", "ficha", "seleccionar cliente"}),
         lesson("register.pause", "Pausar, retomar o vaciar una orden",
                "Deja una orden en espera para atender a otro cliente y recupérala después.",
                {"En la orden, pulsa Pausar orden; queda guardada y la caja empieza una orden nueva.",
                 "Para retomarla, abre Órdenes en espera y elige la orden que quieres recuperar.",
                 "Para empezar de cero, pulsa Vaciar orden y confirma en ¿Vaciar la orden?"},
                kAll, S::register_, {"guardada", "espera", "suspender", "recuperar carrito", "borrar"}),
         lesson("register.notes-date", "Agregar notas y elegir la fecha de venta",
                "Deja observaciones en la orden y registra la venta con la fecha en que ocurrió.",
                {"En la orden, abre Notas y escribe las observaciones que deben acompañar la venta.",
                 "Abre Fecha de venta y elige el día y la hora en que se hizo la venta.",
                 "Cobra como siempre; la nota y la fecha quedan en el comprobante y en Ventas."},
                kDemoLocal, S::register_, {"fecha", "observaciones", "comentario"}),
         lesson("register.discounts", "Aplicar y autorizar descuentos",
                "Rebaja el total de la orden con un importe o un porcentaje y deja constancia del motivo.",
                {"En la orden, pulsa Descuento y elige Importe o Porcentaje.",
                 "Escribe el valor y el motivo del descuento.",
                 "Si tu permiso no alcanza, pide a un supervisor que autorice el ajuste antes de cobrar."},
                kAll, S::register_, {"descuento", "rebaja", "supervisión", "porcentaje", "ajuste"}),
         lesson("register.stock-and-tax", "Revisar existencias e impuestos",
                "Comprueba cuántas piezas quedan y qué impuesto lleva cada artículo antes de vender.",
                {"En Vender, mira la existencia que muestra cada tarjeta del catálogo.",
                 "En la orden, revisa el IVA de cada línea y el desglose del total.",
                 "Para un servicio, confirma la cita y el responsable que aparecen en la línea."},
                kAll, S::register_, {"reservas", "inventario", "iva", "stock", "servicio", "cita", "responsable"})}));

    // Charging starts from the order, so these lessons point to the register section and not to
    // sales. Cash and manually recorded payments apply in all modes; mixed payment leaves out
    // local mode, and terminals, credit and recovery need the connected account. In the recovery
    // lesson the order of steps matters: the result of the first attempt is checked before another
    // one begins, because starting again too early could charge the customer twice.
    all.push_back(chapter(
        "checkout", "Cobrar", "creditcard",
        {lesson("checkout.record-payment", "Cobrar en efectivo y dar cambio",
                "Registra el pago en efectivo y entrega el cambio exacto.",
                {"En la orden, pulsa Cobrar y elige Efectivo.",
                 "Escribe lo que te entregó el cliente; Zelto calcula el cambio.",
                 "Confirma el cobro; la venta recibe su folio y puedes imprimir el recibo."},
                kAll, S::register_, {"pago", "monedas", "cambio", "total", "recibo", "folio"}),
         lesson("checkout.external", "Registrar tarjeta manual o transferencia",
                "Anota un pago hecho en una terminal externa o por transferencia.",
                {"En la orden, pulsa Cobrar y elige Tarjeta o Transferencia.",
                 "Para una transferencia, escribe la referencia del comprobante del banco.",
                 "Confirma el cobro cuando el pago ya aparezca aprobado en la terminal o en tu banca."},
                kAll, S::register_, {"tarjeta", "terminal externa", "spei", "comprobante", "referencia"}),
         lesson("checkout.split", "Combinar varios medios de pago",
                "Divide el total de la orden entre efectivo, tarjeta y transferencia.",
                {"En la orden, pulsa Cobrar y elige Pago mixto.",
                 "Agrega una parte por cada medio de pago con su importe.",
                 "Confirma cuando las partes sumen exactamente el total de la orden."},
                kDemoConnected, S::register_, {"combinado", "pago mixto", "dos tarjetas"}),
         lesson("checkout.terminals", "Cobrar con Clip o Mercado Pago Point",
                "Envía el importe a la terminal vinculada y espera su respuesta.",
                {"En la orden, pulsa Cobrar y elige la terminal asignada a tu caja.",
                 "Pide al cliente que pase su tarjeta en la terminal.",
                 "Espera la confirmación; Zelto registra la venta cuando la terminal aprueba el pago."},
                kConnected, S::register_, {"pinpad", "lector", "terminal", "clip", "mercado pago"}),
         lesson("checkout.credit-and-delivery", "Cobrar a crédito o contra entrega",
                "Registra un pedido que el cliente pagará después o al recibirlo.",
                {"Identifica al cliente de la orden; el crédito necesita una ficha con límite.",
                 "Pulsa Cobrar y elige Crédito o Contra entrega; indica el anticipo si lo hay.",
                 "Confirma; el saldo queda pendiente en Ventas hasta que registres los abonos."},
                kConnected, S::register_, {"entrega", "saldo", "anticipo", "crédito", "contra entrega"}),
         lesson("checkout.recovery", "Recuperar un cobro con respuesta pendiente",
                "Consulta el mismo intento para evitar cobros duplicados.",
                {"Si la conexión se interrumpe mientras cobras, busca Recuperar venta en la orden o Consultar "
                 "confirmación en el diálogo de terminal.",
                 "Comprueba el resultado de ese intento y el pedido vinculado. Si Zelto muestra un folio, abre el "
                 "comprobante correspondiente.",
                 "Inicia otro intento solo cuando Zelto confirme que el anterior terminó sin cargo y el turno permita "
                 "continuarlo."},
                kConnected, S::register_, {"duplicado", "pérdida", "conciliar", "reintento", "pago pendiente"})}));

    // Quotations are the exception in this chapter: their first step builds an order in Vender, so
    // that lesson points to the register section while the others point to sales. It also leaves
    // out local mode. Pending orders and CFDI invoices are limited to the connected account;
    // receipts, cancellation and reports apply in all modes.
    all.push_back(chapter(
        "sales", "Ventas y documentos", "doc.text.magnifyingglass",
        {lesson("sales.receipts", "Buscar una venta y reimprimir su comprobante",
                "Encuentra una venta anterior y vuelve a entregar su comprobante.",
                {"En Ventas, busca por folio, cliente o fecha.",
                 "Abre la venta para ver sus artículos, su pago y su comprobante.",
                 "Pulsa Reimprimir o comparte el comprobante en PDF, por WhatsApp o por correo."},
                kAll, S::sales, {"reimprimir", "remisión", "ticket", "pdf", "whatsapp", "correo"}),
         lesson("sales.pending", "Consultar pedidos pendientes y registrar abonos",
                "Revisa lo que tus clientes deben y registra sus pagos parciales.",
                {"En Ventas, abre Pendientes para ver los pedidos con saldo.",
                 "Elige un pedido y pulsa Registrar abono.",
                 "Escribe el importe y el medio de pago; el saldo se actualiza al confirmar."},
                kConnected, S::sales, {"cuentas por cobrar", "abono", "pago parcial", "saldo"}),
         lesson("sales.cancel", "Cancelar una venta o un pedido elegible",
                "Anula una venta registrada y devuelve sus artículos al inventario.",
                {"En Ventas, abre la venta que quieres cancelar.",
                 "Pulsa Cancelar venta y escribe el motivo.",
                 "Confirma; la venta queda marcada como cancelada y sus piezas regresan a la existencia."},
                kAll, S::sales, {"devolución", "regreso a inventario", "anular", "cancelación"}),
         lesson("sales.quotes", "Crear y dar seguimiento a una cotización",
                "Entrega un presupuesto con vigencia y conviértelo en venta cuando el cliente acepte.",
                {"En Vender, arma la orden y pulsa Guardar como cotización.",
                 "Indica la vigencia y comparte la cotización con el cliente.",
                 "Cuando el cliente acepte, abre la cotización y conviértela en pedido o en venta."},
                kDemoConnected, S::register_, {"presupuesto", "vigencia", "pedido", "sin stock", "cotización"}),
         lesson("sales.reports", "Consultar reportes y exportar ventas",
                "Revisa los ingresos del periodo y descarga las ventas para analizarlas.",
                {"En Ventas, abre Reportes y elige el periodo.",
                 "Revisa los indicadores, los ingresos por medio de pago y los productos principales.",
                 "Pulsa Exportar para guardar las ventas en CSV y abrirlas en Excel."},
                kAll, S::sales, {"análisis", "indicadores", "csv", "excel", "ingresos", "productos principales"}),
         lesson("sales.invoices", "Emitir, descargar o cancelar un CFDI",
                "Factura una venta ante el SAT y entrega el PDF y el XML al cliente.",
                {"En Ventas, abre Facturación y pulsa Nueva factura.",
                 "Escribe los conceptos de la venta, el RFC y los datos fiscales del cliente, calcula el total y confirma "
                 "el timbrado.",
                 "Descarga el PDF y el XML o cancela el CFDI con el motivo que corresponda."},
                kConnected, S::sales, {"factura", "cfdi", "sat", "rfc", "timbrado", "pac", "xml"})}));

    // The lessons follow a shift from opening fund to history, and each relies on what came
    // before: cash sales and movements change the expected amount, which the closing count is then
    // compared with. Only resolving a closing request is limited to connected mode, since there a
    // second person answers a close that a cashier left pending.
    all.push_back(chapter(
        "cash", "Turnos y caja", "wallet.bifold",
        {lesson("cash.open-shift", "Abrir un turno con fondo inicial",
                "Empieza el día con el efectivo que dejas en la caja.",
                {"En Caja, pulsa Abrir turno.",
                 "Cuenta el fondo inicial y escribe el importe.",
                 "Confirma; las ventas en efectivo se suman al turno hasta el corte."},
                kAll, S::cash, {"fondo", "apertura", "saldo inicial", "turno", "corte"}),
         lesson("cash.movements", "Registrar entradas y salidas",
                "Anota el efectivo que entra o sale de la caja fuera de una venta.",
                {"En Caja, pulsa Registrar movimiento.",
                 "Elige Entrada o Salida y escribe el importe y el motivo.",
                 "Confirma; el movimiento cambia el efectivo esperado del turno."},
                kAll, S::cash, {"depósito", "retiro", "ajuste", "entrada", "salida", "efectivo"}),
         lesson("cash.close-shift", "Hacer el arqueo y cerrar el turno",
                "Cuenta el efectivo, compáralo con lo esperado y cierra el turno.",
                {"En Caja, pulsa Cerrar turno.",
                 "Cuenta el efectivo por denominación o escribe el total contado.",
                 "Revisa la diferencia, agrega una nota si hace falta y confirma el cierre."},
                kAll, S::cash, {"arqueo", "efectivo contado", "denominación", "cierre", "depósito"}),
         lesson("cash.approve-close", "Resolver una solicitud de cierre",
                "Autoriza o rechaza el cierre de turno que un cajero dejó pendiente.",
                {"En Caja, abre las solicitudes de cierre pendientes.",
                 "Revisa el efectivo contado, el esperado y la diferencia.",
                 "Pulsa Aprobar o Rechazar; el cajero ve la respuesta en su caja."},
                kConnected, S::cash, {"supervisor", "autorizar", "pendiente", "diferencia", "aprobar"}),
         lesson("cash.history", "Consultar y corregir un cierre",
                "Revisa los turnos cerrados y su reporte para conciliar el efectivo.",
                {"En Caja, abre Historial de turnos.",
                 "Elige un turno para ver su reporte, sus movimientos y su diferencia.",
                 "Imprime el reporte o, si tu cuenta lo permite, solicita la reapertura del cierre."},
                kAll, S::cash, {"auditoría", "conciliar", "reporte", "reapertura", "invalidar"})}));

    // All of these lessons apply in every mode and point to the inventory section. The one on
    // creating or editing an item has four steps where its neighbours have three, and the general
    // help lesson in the last chapter has two, so code that shows steps must not assume a fixed
    // number.
    all.push_back(chapter(
        "inventory", "Inventario y catálogo", "shippingbox",
        {lesson("inventory.search", "Encontrar artículos y exportar existencias",
                "Localiza artículos por nombre, SKU o estado y guarda la lista de existencias.",
                {"En Inventario, escribe en el buscador el nombre, el SKU o el código.",
                 "Usa los filtros para ver solo los artículos agotados o por debajo del punto de reorden.",
                 "Pulsa Exportar para guardar las existencias en CSV."},
                kAll, S::inventory, {"agotado", "filtros", "csv", "reorden", "stock", "sku"}),
         lesson("inventory.new-item", "Crear o editar un producto o servicio",
                "Define cómo se vende el artículo y qué se guarda en el catálogo.",
                {"En Inventario, pulsa Nuevo artículo o selecciona un resultado y elige Editar artículo.",
                 "Escoge Producto o Servicio y completa nombre, SKU, código de barras, descripción, precio, impuestos "
                 "y clasificación.",
                 "Para productos, revisa existencia, mínimos, medidas y empaque según los campos disponibles. Para "
                 "servicios, configura duración, comisión, responsable y plantilla de notas cuando apliquen.",
                 "Guarda y confirma que el artículo aparezca en Vender."},
                kAll, S::inventory, {"producto", "servicio", "gtin", "duración", "medidas", "costo"}),
         lesson("inventory.photos-and-categories", "Organizar categorías y fotografías",
                "Agrupa el catálogo en categorías y dale a cada artículo su imagen.",
                {"En Inventario, abre el artículo y pulsa Elegir foto para tomarla de tu galería.",
                 "Asigna la categoría y la subcategoría que le corresponden.",
                 "Guarda; las tarjetas de Vender muestran la foto y se agrupan por clasificación."},
                kAll, S::inventory, {"imagen", "foto", "galería", "clasificación", "subcategoría", "tarjetas"}),
         lesson("inventory.stock-movement", "Registrar un movimiento de inventario",
                "Ajusta la existencia por una entrada de mercancía, una merma o un conteo.",
                {"En Inventario, selecciona el artículo y pulsa Registrar movimiento.",
                 "Elige Entrada, Salida o Ajuste y escribe la cantidad y el costo.",
                 "Agrega el motivo y confirma; el movimiento queda en el historial del artículo."},
                kAll, S::inventory, {"movimiento", "merma", "ajuste", "costo", "entrada", "salida"}),
         lesson("inventory.assign-tax", "Asignar impuestos a varios artículos",
                "Cambia el tratamiento fiscal de un lote de artículos de una sola vez.",
                {"En Inventario, activa la selección masiva y marca los artículos.",
                 "Pulsa Asignar impuestos y elige las tasas que les corresponden.",
                 "Confirma; el IVA de los artículos seleccionados cambia en las siguientes ventas."},
                kAll, S::inventory, {"selección masiva", "impuestos", "iva", "tratamiento fiscal", "tasas", "lote"}),
         lesson("inventory.remove-item", "Retirar un artículo del catálogo",
                "Deja de vender un artículo sin perder su historial.",
                {"En Inventario, selecciona el artículo que ya no vendes.",
                 "Pulsa Eliminar artículo o desactívalo si quieres conservarlo para después.",
                 "Confirma; las ventas anteriores conservan el artículo en su historial."},
                kAll, S::inventory, {"eliminar", "borrar", "baja", "desactivar", "historial"})}));

    // The directory applies in all modes, while the two credit lessons need the connected account.
    // Applying a payment here is not the same task as in the sales chapter: this lesson spreads
    // one amount over a customer's pending orders, and sales.pending pays towards one chosen
    // order. Their keywords differ for the same reason, with "abono global" here and "abono"
    // there.
    all.push_back(chapter(
        "customers", "Clientes y crédito", "person.2",
        {lesson("customers.directory", "Crear y consultar clientes",
                "Guarda los datos de tus clientes y consulta lo que te han comprado.",
                {"En Clientes, pulsa Nuevo cliente.",
                 "Escribe el nombre, el teléfono, el correo y la dirección.",
                 "Abre la ficha del cliente para consultar su historial de compras."},
                kAll, S::customers, {"alta", "ficha", "directorio", "dirección", "correo", "historial"}),
         lesson("customers.account-credit", "Revisar el crédito y el estado de cuenta",
                "Consulta el límite, el saldo y los movimientos de crédito de un cliente.",
                {"En Clientes, abre la ficha del cliente.",
                 "Revisa su límite de crédito y el saldo que tiene pendiente.",
                 "Pulsa Estado de cuenta para verlo o compartirlo en PDF."},
                kConnected, S::customers, {"límite", "saldo", "estado de cuenta", "pdf", "crédito"}),
         lesson("customers.apply-credit-payment", "Aplicar un abono al cliente",
                "Registra un pago del cliente y repártelo entre sus pedidos pendientes.",
                {"En Clientes, abre la ficha del cliente y pulsa Registrar abono.",
                 "Escribe el importe y el medio de pago, por ejemplo una transferencia.",
                 "Revisa cómo se distribuye el abono entre los pedidos de su cartera y confirma."},
                kConnected, S::customers, {"abono global", "distribuir", "cartera", "transferencia"})}));

    // The whole chapter is limited to connected mode. Four lessons begin in Vender or at a table
    // opened from it, so they point to the register section; linking a kiosk begins in Ajustes and
    // has no section. That split follows the first step of each lesson, and a lesson whose
    // starting screen changes needs its section changed too.
    all.push_back(chapter(
        "integrations", "Vivid, Zuzud y pedidos en línea", "list.bullet.rectangle",
        {lesson("serve.precheck", "Consultar una mesa y preparar la precuenta",
                "Revisa lo que pidió una mesa de Vivid y entrega la precuenta.",
                {"En Vender, abre Mesas y elige la mesa.",
                 "Revisa las rondas de la comanda y lo que falta por servir.",
                 "Pulsa Precuenta para imprimirla y llevarla a la mesa."},
                kConnected, S::register_, {"restaurante", "comanda", "ronda", "precuenta", "mesa"}),
         lesson("serve.split-and-discount", "Dividir la cuenta y resolver descuentos",
                "Reparte la cuenta de una mesa entre los comensales y atiende los descuentos pedidos.",
                {"En la mesa, pulsa Dividir cuenta y elige por comensal o en partes iguales.",
                 "Agrega la propina que indique cada comensal.",
                 "Si hay un descuento pendiente, autorízalo o recházalo antes de cobrar."},
                kConnected, S::register_, {"comensal", "dividir", "propina", "partes iguales", "autorizar"}),
         lesson("kiosk.orders", "Reservar y cobrar un pedido de Zuzud",
                "Atiende en la caja un pedido hecho en el kiosco de autoservicio.",
                {"En Vender, abre Pedidos de Zuzud o lee el folio del pedido.",
                 "Reserva el pedido para que nadie más lo cobre.",
                 "Cobra el pedido como cualquier orden y entrégalo al cliente."},
                kConnected, S::register_, {"pedido", "kiosco", "autoservicio", "reserva", "folio"}),
         lesson("kiosk.configure", "Vincular equipos y revisar cobros de Zuzud",
                "Conecta tus kioscos a la cuenta y consulta sus cobros.",
                {"Abre Ajustes y entra en Zuzud.",
                 "Pulsa Vincular un Zuzud, escribe en el kiosco el código que se muestra y confirma el cupo de "
                 "equipos.",
                 "Revisa los cobros de cada equipo y usa la recuperación si alguno quedó pendiente."},
                kConnected, none, {"dispositivos", "vinculación", "código", "cupo", "recuperación"}),
         lesson("delivery.online-orders", "Atender pedidos en línea",
                "Acepta y prepara los pedidos que llegan de Uber Eats y otras plataformas.",
                {"En Vender, abre Pedidos en línea para ver los pedidos nuevos.",
                 "Acepta el pedido y márcalo como listo cuando esté preparado.",
                 "Entrégalo al repartidor y confirma la entrega."},
                kConnected, S::register_, {"uber eats", "delivery", "pedido en línea", "entrega"})}));

    // Nothing in this chapter names a section; the steps tell the reader to open Ajustes instead.
    // Terminals and operators are limited to connected mode. The lesson on categories and taxes
    // applies in all modes, so its steps say in words which parts need a connected account;
    // editing them must keep those conditions. The first lesson holds the table's densest use of
    // placeholders: {Ctrl+,} in one step and three more in another.
    all.push_back(chapter(
        "settings", "Ajustes y equipo", "gearshape",
        {lesson("settings.appearance-and-shortcuts", "Personalizar tema, catálogo y teclado",
                "Adapta Zelto a tu equipo y haz más rápida la operación en mostrador.",
                {"Abre Ajustes con {Ctrl+,} y entra en Este equipo.",
                 "Elige el tema del sistema, claro u oscuro. Cambia la densidad y la vista preferida del catálogo.",
                 "Abre Ver atajos de teclado. En Vender, usa {Ctrl+F} para buscar, {Ctrl+K} para un número rápido y "
                 "{Ctrl+Shift+P} para pausar la orden."},
                kAll, none, {"tema", "oscuro", "vista", "densidad", "atajos", "teclado"}),
         lesson("settings.scanners", "Probar el lector USB y la cámara",
                "Comprueba que el lector y la cámara lean bien antes de atender.",
                {"Abre Ajustes y entra en Este equipo.",
                 "Pulsa Probar lector USB, lee un código y revisa que aparezca completo.",
                 "Pulsa Probar lector con cámara, permite el acceso a la cámara si se pide y lee un código con ella."},
                kAll, none, {"lector", "cámara", "usb", "privacidad", "escáner"}),
         lesson("settings.printer", "Configurar la impresora y el ticket",
                "Conecta la impresora de tickets y elige el papel y el corte.",
                {"Abre Ajustes y entra en Tickets e impresora.",
                 "Elige la conexión: USB, red TCP, serial o una impresora de CUPS, y el ancho del papel.",
                 "Pulsa Imprimir prueba y revisa el texto y el corte del ticket."},
                kAll, none, {"impresora", "esc/pos", "usb", "tcp", "serial", "cups", "bluetooth", "papel", "corte"}),
         lesson("settings.payments-and-rules", "Configurar las reglas de venta y caja",
                "Define cómo se cobra, qué descuentos se permiten y cuándo se abre la caja.",
                {"Abre Ajustes y entra en Ventas y caja.",
                 "Elige los medios de pago, los datos de transferencia del banco y la moneda.",
                 "Ajusta el umbral de los descuentos y el horario de la caja, y guarda."},
                kAll, none,
                {"ventas y caja", "umbral", "descuentos", "transferencia", "banco", "moneda", "horario"}),
         lesson("settings.terminals", "Asignar lectores y configurar comprobantes",
                "Asigna las terminales de cobro a tu caja y da a los tickets la imagen de tu marca.",
                {"Abre Ajustes y entra en Ventas y caja; en Terminales de cobro, asigna el dispositivo de Clip o "
                 "Mercado Pago a esta caja.",
                 "Abre Ajustes y entra en Tickets e impresora.",
                 "En Logos y colores de recibos, sube el logo y elige los colores del ticket."},
                kConnected, none, {"dispositivo", "clip", "mercado pago", "logo", "marca", "ticket"}),
         lesson("settings.classifications-and-tax", "Administrar categorías e impuestos",
                "Mantén ordenadas las clasificaciones del catálogo y las reglas de impuesto.",
                {"Abre Ajustes y entra en Catálogo e impuestos.",
                 "Crea, renombra o elimina las categorías del catálogo y sus subcategorías; con una cuenta conectada "
                 "lo hace un administrador en la pestaña Clasificaciones.",
                 "Con una cuenta conectada, revisa en la pestaña Impuestos las tasas de IVA, el redondeo y las reglas "
                 "por zona."},
                kAll, none, {"clasificación", "fiscal", "impuesto", "iva", "redondeo", "reglas", "zonas"}),
         lesson("settings.operators-and-registers", "Administrar sucursales, cajas y operadores",
                "Da de alta sucursales y cajas e invita a tu equipo con el rol adecuado.",
                {"Abre Ajustes y entra en Cajas y operadores; lo ve un administrador o el propietario de la cuenta.",
                 "Crea o edita las sucursales y las cajas de tu empresa.",
                 "Pulsa Invitar operador, escribe el correo del usuario y elige sus roles y permisos."},
                kConnected, none, {"usuarios", "administración", "roles", "permisos", "invitación", "equipo"}),
         lesson("settings.updates", "Consultar la versión y buscar actualizaciones",
                "Comprueba qué versión usas e instala la más reciente.",
                {"Abre Ajustes y entra en Este equipo.",
                 "Revisa la versión y el build instalados y el canal de actualización.",
                 "Pulsa Buscar actualizaciones e instala la nueva versión cuando esté disponible."},
                kAll, none, {"versión", "build", "actualizar", "ota", "testflight", "app store", "canal"})}));

    // The data lessons have no section, while the two support lessons point to the support
    // section. Backup is for local mode only, and offline orders, imported records and tickets are
    // for connected mode only. Moving a business to an account and finding help apply in all
    // modes, so the help lesson says in its second step what a connected account adds.
    all.push_back(chapter(
        "data-support", "Datos, conexión y ayuda", "externaldrive",
        {lesson("data.backup", "Guardar y restaurar un respaldo local",
                "Guarda una copia de tu negocio en un archivo y recupérala cuando la necesites.",
                {"En el menú del operador, abre las opciones de Zelto Ondravel.",
                 "Pulsa Guardar respaldo y elige dónde guardar el archivo.",
                 "Para recuperarlo, pulsa Restaurar respaldo y elige un archivo de este equipo o de la edición de "
                 "Windows."},
                kLocal, none, {"backup", "windows", "archivo", "restaurar", "gratuito", "respaldo"}),
         lesson("data.migrate", "Llevar un negocio local a Quembino",
                "Traslada los datos de tu negocio local a una empresa de tu cuenta.",
                {"Abre Ajustes y entra en Datos y respaldo.",
                 "Pulsa Llevar datos a Quembino, inicia sesión si se pide y elige la empresa, la sucursal y la caja de "
                 "destino.",
                 "Revisa lo que se va a importar y confirma para transferir los datos."},
                kAll, none, {"migración", "migrar", "trasladar", "empresa", "importar", "transferir datos"}),
         lesson("data.offline", "Preparar órdenes sin conexión",
                "Sigue armando órdenes cuando se cae internet y cóbralas al volver.",
                {"Si se pierde la conexión, Zelto lo indica en la barra superior.",
                 "Sigue agregando artículos a la orden; se guarda en este equipo.",
                 "Cuando vuelva internet, revisa los precios recotizados y cobra la orden."},
                kConnected, none, {"offline", "internet", "recotizar", "sin conexión", "contingencia"}),
         lesson("data.imported-and-recovery", "Consultar datos importados y operaciones pendientes",
                "Revisa los registros importados y las operaciones que esperan confirmación.",
                {"Abre Ajustes y entra en Datos y respaldo.",
                 "En Operaciones pendientes de este equipo, concilia las que esperan respuesta del servicio.",
                 "En Información importada, pulsa Consultar registros importados para revisar los registros por "
                 "adoptar y la evidencia de cada importación."},
                kConnected, none, {"adopción", "importación", "pendientes", "evidencia", "conciliación", "sync"}),
         lesson("support.find-help", "Consultar ayuda y contactar al equipo",
                "Encuentra una guía o el canal de atención disponible para tu cuenta.",
                {"Abre Ayuda en la barra lateral. Usa la guía de Zelto para encontrar la tarea que necesitas.",
                 "Con una Cuenta conectada, usa la búsqueda de guías o abre Contacto para ver los canales de "
                 "atención."},
                kAll, S::support, {"soporte", "ayuda", "artículos", "guías", "contacto", "tutorial"}),
         lesson("support.tickets", "Abrir y seguir un ticket de soporte",
                "Reporta un problema al equipo de soporte y sigue su respuesta.",
                {"En Ayuda, abre Tickets y pulsa Nuevo ticket.",
                 "Escribe el asunto, describe el problema y agrega un adjunto si ayuda.",
                 "Sigue el ticket por su folio y responde cuando el equipo lo pida."},
                kConnected, S::support, {"asunto", "folio", "reporte", "ticket", "adjunto", "soporte"})}));

    // Chapters leave in the order they were added, so moving a block above also moves its chapter
    // in the guide.
    return all;
}

}  // namespace

namespace ZeltoGuideCatalog {

// Returns a reference to a table that lasts until the program ends, so callers can keep references
// to chapters and lessons without copying them. The table is const and has no way to be refreshed.
const std::vector<ZeltoGuideChapter>& chapters()
{
    // The language guarantees that this runs once, even if several threads make the first call
    // together; the others wait for it to finish. If build() throws, nothing is stored and the
    // next call tries again. Key names are fixed at this moment, so a later change in how keys are
    // named does not reach the steps.
    static const std::vector<ZeltoGuideChapter> catalog = build();
    return catalog;
}

}  // namespace ZeltoGuideCatalog
