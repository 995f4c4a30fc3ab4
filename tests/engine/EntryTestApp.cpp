// A small application library for the loader tests: it reports its arguments on a channel
// and mounts a label as its root view.
#include "engine/BinaryMessenger.h"
#include "engine/EngineApi.h"
#include "engine/EngineView.h"
#include "engine/StandardMessageCodec.h"

#include <QLabel>

ZENTU_APP_ENTRY(main)
{
    QVariantList arguments;
    for (const QByteArray &argument : context->arguments())
        arguments.append(argument);
    context->messenger()->send(QStringLiteral("test/started"),
                               StandardMessageCodec::instance().encodeMessage(arguments));
    auto *root = new QLabel(QStringLiteral("started"));
    root->setObjectName(QStringLiteral("testRoot"));
    context->view()->setRootView(root);
    return 0;
}

ZENTU_APP_ENTRY(failing)
{
    return 3;
}
