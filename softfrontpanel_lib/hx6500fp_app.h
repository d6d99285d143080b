// Generic front-panel main window: header, content area, and the column of standard controls.
#pragma once

#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QVBoxLayout>
#include <QWidget>

#include "hx6500fp_led.h"

class QCloseEvent;
class QLayout;
class QPixmap;

class hx6500fp_app : public QWidget
{
    Q_OBJECT
public:
    hx6500fp_app();
    ~hx6500fp_app() override;

    // Installs the layout on the frame while it is being built, on contentArea afterwards.
    void setContentLayout(QLayout *layout);
    void setTitleText(const QString &text);
    // true shows the LXI logo; false keeps whatever is shown.
    void setInterfaceLogo(bool lxi);
    // Empty text hides the line; an empty What's This text keeps the previous one.
    void setModuleInfo(const QString &text, const QString &whatsThis);
    void setCardInfo(const QString &text, const QString &whatsThis);
    // The "Active" lamp is lit in real mode.
    void setDemoMode(bool demo);
    void showAutoscale(bool show);
    void showIdentify(bool show);

    // The built-in images.
    static QPixmap windowIconPixmap();
    static QPixmap singleStartPixmap();
    static QPixmap contStartPixmap();
    static QPixmap stopPixmap();
    static QPixmap whatsThisPixmap();

    // Parts of the frame; derived panels (and tests) use them directly.
    QPushButton *whatsThisButton = nullptr;
    QPushButton *autoscaleButton = nullptr;
    QWidget *aboutDialog = nullptr;
    QPushButton *aboutButton = nullptr;
    QWidget *contentArea = nullptr;
    bool built = false;
    QLabel *titleLabel = nullptr;
    QLabel *interfaceLogo = nullptr;
    QLabel *moduleInfo = nullptr;
    QLabel *cardInfo = nullptr;
    hx6500fp_led *activeLed = nullptr;
    QPushButton *closeButton = nullptr;
    QLabel *autoscaleLabel = nullptr;
    QVBoxLayout *controlColumn = nullptr;
    QLabel *identifyLabel = nullptr;
    QPushButton *identifyButton = nullptr;
    QPushButton *resetButton = nullptr;
    QPushButton *singleButton = nullptr;
    QPushButton *contButton = nullptr;

signals:
    void autoscaleToggled(bool);
    void identToggled(bool);
    void startSingle();
    void breakSingle();
    void startCont();
    void stopCont();
    void resetPressed();

public slots:
    void enterWIT();
    void userBreak();
    void enableStart();

private slots:
    void autoscaleToggledSlot(bool status);
    void identToggledSlot(bool status);
    void startToggledSlot(bool status);
    void startContToggledSlot(bool status);

protected:
    void closeEvent(QCloseEvent *event) override;
};
