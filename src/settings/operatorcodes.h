#pragma once

class QWidget;
class Session;

// "Kody operatora": asks for a USSD code and has the controller pass it on ("cusd=").
void sendOperatorCode(Session &session, QWidget *parent);
