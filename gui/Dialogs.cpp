/*
 * Builds four modal dialogs from Qt widgets and layouts: an about box, a serial port chooser, an
 * echo setting chooser and a flash rate chooser. Each constructor creates its child widgets and
 * hands them to layouts installed on the dialog, so the dialog owns them and Qt deletes them with
 * it. A caller runs exec() and then reads the dialog's accessor: PortNumber, EchoType, or
 * SelectedRate and SelectedBaud. Every widget a caller may look up gets an object name, so
 * findChild can reach it by that name.
 */
#include "gui/Dialogs.h"

#include "app/DialogContent.h"
#include "gui/Artwork.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

CAboutDlg::CAboutDlg(const QString& productTitle, QWidget* parent) : QDialog(parent), m_title(new QLabel(productTitle))
{
    setWindowTitle("About");
    setObjectName("AboutDlg");
    auto* icon = new QLabel;
    icon->setPixmap(Artwork::ApplicationIcon().pixmap(32, 32));
    icon->setAlignment(Qt::AlignTop);
    m_title->setObjectName("AboutTitle");
    auto* version = new QLabel(QString::fromStdString(AboutVersionText()));
    version->setObjectName("AboutVersion");
    auto* texts = new QVBoxLayout;
    texts->addWidget(m_title);
    texts->addWidget(version);
    texts->addStretch();
    auto* ok = new QPushButton("OK");
    ok->setDefault(true);
    // The only button accepts; pressing Escape still runs QDialog::reject, so a caller must check
    // exec()'s result.
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* okColumn = new QVBoxLayout;
    okColumn->addWidget(ok);
    okColumn->addStretch();
    auto* row = new QHBoxLayout(this);
    row->addWidget(icon);
    row->addSpacing(12);
    // Stretch factor 1 gives any extra width to the text column, keeping the icon and the OK
    // column at their natural widths.
    row->addLayout(texts, 1);
    row->addLayout(okColumn);
    // SetFixedSize makes the layout fix the dialog at its size hint, so the user cannot resize the
    // box.
    row->setSizeConstraint(QLayout::SetFixedSize);
    setMinimumWidth(352);
}

CCommDialog::CCommDialog(int currentPort, QWidget* parent)
    : QDialog(parent), m_currentPort(currentPort), m_ports(new QComboBox)
{
    setWindowTitle("Communication Settings");
    setObjectName("CommDialog");
    m_ports->setObjectName("PortList");
    // Each item shows the choice's label, keeps its port number as the item's user data, and keeps
    // the device name under the tool tip role. PortNumber reads the number back, and ShowDevice
    // reads the device name.
    const std::vector<PortChoice> choices = AvailablePortChoices();
    for (const PortChoice& choice : choices) {
        m_ports->addItem(QString::fromStdString(choice.label), choice.number);
        m_ports->setItemData(m_ports->count() - 1, QString::fromStdString(choice.device), Qt::ToolTipRole);
    }
    // If PortChoiceIndex gives -1, the combo box selects nothing and PortNumber falls back to the
    // port passed in.
    m_ports->setCurrentIndex(PortChoiceIndex(choices, currentPort));
    connect(m_ports, &QComboBox::currentIndexChanged, this, &CCommDialog::ShowDevice);
    // The signal is connected after the first index was set, so this direct call fills in the tool
    // tip for the starting choice.
    ShowDevice();

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* portRow = new QHBoxLayout;
    portRow->addWidget(new QLabel("Comm Port"));
    portRow->addWidget(m_ports, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(portRow);
    layout->addStretch();
    layout->addWidget(buttons);
    resize(340, 140);
}

int CCommDialog::PortNumber() const
{
    // With nothing selected the port stays as it was: the setting is always a port number.
    if (m_ports->currentIndex() < 0)
        return m_currentPort;
    // currentData() reads Qt::UserRole, where addItem stored choice.number. An item added as
    // "COM3" with number 3 returns 3.
    return m_ports->currentData().toInt();
}

void CCommDialog::ShowDevice()
{
    // The device behind the chosen number is the list's tool tip: the dialog itself keeps its
    // one row of port choice.
    if (m_ports->currentIndex() < 0)
        m_ports->setToolTip(m_ports->count() == 0 ? "No serial port was found on this machine."
                                                  : "No port is selected.");
    else
        m_ports->setToolTip(m_ports->currentData(Qt::ToolTipRole).toString());
}

COrxDialog::COrxDialog(int echoType, QWidget* parent)
    : QDialog(parent), m_echo(new QRadioButton("Echo")), m_noEcho(new QRadioButton("No Echo"))
{
    setWindowTitle("ORX Setting");
    setObjectName("OrxDialog");
    m_echo->setObjectName("Echo");
    m_noEcho->setObjectName("NoEcho");
    (echoType == 1 ? m_echo : m_noEcho)->setChecked(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Select ORX interface setting:"));
    layout->addWidget(m_echo);
    layout->addWidget(m_noEcho);
    layout->addStretch();
    layout->addWidget(buttons);
    resize(280, 150);
}

// The result is only ever 1 or 0, whatever value the dialog was opened with.
int COrxDialog::EchoType() const { return m_echo->isChecked() ? 1 : 0; }

FlashDialog::FlashDialog(int initialBaud, QWidget* parent) : QDialog(parent), m_group(new QButtonGroup(this))
{
    setWindowTitle("Configuration");
    setObjectName("FlashDialog");
    auto* frame = new QGroupBox("Flash Rate");
    auto* rates = new QVBoxLayout(frame);
    for (int i = 0; i < FlashRateChoice::kCount; ++i) {
        m_rates[i] = new QRadioButton(FlashRateChoice::Label(i));
        m_rates[i]->setObjectName(QString("Rate%1").arg(i));
        // Each button is registered under its own index i, so the group's checkedId() returns the
        // rate index directly.
        m_group->addButton(m_rates[i], i);
        rates->addWidget(m_rates[i]);
    }
    // The initial baud chooses the button that starts checked. The exclusive group then keeps
    // exactly one button checked, because clicking a checked button does not uncheck it.
    m_rates[FlashRateChoice::IndexForBaud(initialBaud)]->setChecked(true);

    auto* picture = new QLabel;
    picture->setPixmap(Artwork::FlashAdapterPicture());
    picture->setObjectName("FlashPicture");
    auto* explanation = new QLabel(FlashRateChoice::kExplanation);
    explanation->setObjectName("FlashExplanation");
    // Plain text format stops the explanation from ever being read as rich text markup.
    explanation->setTextFormat(Qt::PlainText);
    explanation->setWordWrap(true);

    auto* ok = new QPushButton("OK");
    ok->setObjectName("FlashOk");
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* left = new QVBoxLayout;
    left->addWidget(picture);
    left->addWidget(frame);
    left->addStretch();
    auto* right = new QVBoxLayout;
    right->addWidget(explanation, 1);
    auto* okRow = new QHBoxLayout;
    okRow->addStretch();
    okRow->addWidget(ok);
    right->addLayout(okRow);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left);
    layout->addLayout(right, 1);
    resize(520, 230);
}

// checkedId() gives the index registered for the checked button, or -1 if no button is checked.
int FlashDialog::SelectedRate() const { return m_group->checkedId(); }

// Turns the chosen index back into the baud value that the rest of the program stores.
int FlashDialog::SelectedBaud() const { return FlashRateChoice::BaudForIndex(SelectedRate()); }
