#pragma once

#include <QRect>
#include <QScrollBar>

// The console's scroll bar. Following the end of a long console, its range grows with every
// line while the handle stays where it is, a pixel smaller now and then: it repaints only when
// what it shows changes, not for every change of range.
class ConsoleScrollBar : public QScrollBar {
    Q_OBJECT
public:
    using QScrollBar::QScrollBar;

    // Range, page and value changed while one lives are shown together when it ends: setting the
    // range first and the value after would look like a moved handle in between.
    class Changes {
    public:
        explicit Changes(ConsoleScrollBar *bar);
        ~Changes();
        Changes(const Changes &) = delete;
        Changes &operator=(const Changes &) = delete;

    private:
        ConsoleScrollBar *m_bar;
    };

protected:
    void sliderChange(SliderChange change) override;
    void paintEvent(QPaintEvent *event) override;

private:
    struct Look {
        QRect handle;
        bool atMinimum = false;
        bool atMaximum = false;
        friend bool operator==(const Look &, const Look &) = default;
    };
    Look look() const;

    Look m_shown; // as last painted
    int m_changing = 0;
};
