varying highp vec4 v0;
void main() {
if(float(v0.x)>=0.0) {
;
if(float(v0.y)>=0.0) {
;
gl_FragColor=vec4(v0);
} else { discard;}
} else { discard;}
}